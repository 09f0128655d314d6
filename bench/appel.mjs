// Live call benchmarks on the real application (a build made for tests, optimised):
//  - speech to card: from a final prospect segment reaching the page's transcript to the call
//    holding the detected objection that the prompter shows, p50 and p99 (goal: p99 under 50 ms);
//  - CPU of the host and of each of its web processes during a call whose speaker says nothing.
// Usage: xvfb-run -a dbus-run-session node bench/appel.mjs build-bench/kestrava
import { readFileSync } from "node:fs";
import { setTimeout as attendre } from "node:timers/promises";
import { descendants, lancer } from "../tests/e2e/webdriver.mjs";
import { pidApplication } from "../tests/e2e/x11.mjs";

const binaire = process.argv[2] ?? new URL("../build-bench/kestrava", import.meta.url).pathname;
const OBJECTIONS = [
  "Honnêtement c'est trop cher pour nous en ce moment.",
  "Je dois y réfléchir, laissez-moi du temps.",
  "On a déjà un outil pour ça et il nous convient.",
  "Ce n'est pas moi qui décide, il faut voir avec notre directeur.",
];
const TOURS = 60;

function quantiles(t) {
  const s = [...t].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { p50: q(0.5), p99: q(0.99) };
}

/** Clock ticks used by a process so far (user + system). */
function ticks(pid) {
  try {
    const champs = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return Number(champs[11]) + Number(champs[12]);
  } catch {
    return null;
  }
}

function nom(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

const s = await lancer({ binaire, env: { KV_LANGUE: "fr", KV_DEMO: "" } });
try {
  await s.attendreQue(`return window.__kvEtat?.statut() === "pret";`, 30000);
  // A demonstration call with an empty scenario: the call runs, nobody speaks.
  const ok = await s.executer(`
    const c = window.__kv.appel();
    c.d.moteur = ((m) => (nom, ...a) => nom === "scenarioDemo" ? Promise.resolve({ tours: [] }) : m(nom, ...a))(c.d.moteur);
    return await c.demarrer({ type: "decouverte", source: "micro+mac" }, true);`);
  if (ok.ok !== true) throw new Error(`l'appel n'a pas démarré : ${JSON.stringify(ok)}`);
  await attendre(2000);

  const racine = pidApplication(s);
  const pids = [racine, ...descendants(racine)].filter(Boolean);
  const avant = new Map(pids.map((p) => [p, ticks(p)]));
  const duree = 10;
  await attendre(duree * 1000);
  const hz = 100;
  console.log(`CPU pendant un appel silencieux (${duree} s) :`);
  for (const p of pids) {
    const a = avant.get(p);
    const b = ticks(p);
    if (a === null || b === null) continue;
    console.log(`  ${nom(p)} (${p}) : ${(((b - a) / hz / duree) * 100).toFixed(1)} %`);
  }

  const r = await s.executer(
    `const [phrases, tours] = arguments;
     const c = window.__kv.appel();
     const t = [];
     for (let i = 0; i < tours; i++) {
       // Each segment 20 s after the previous one: a repeated objection is not a duplicate.
       const debutMs = c.tMs() + 1 + i * 20000;
       const texte = phrases[i % phrases.length];
       const d = performance.now();
       await new Promise((ok) => {
         const fin = setTimeout(ok, 2000);
         const arret = c.aidesAppel.carteObjection.subscribe((v) => {
           if (v && v.tMs === debutMs) { clearTimeout(fin); queueMicrotask(() => arret()); ok(); }
         });
         c.transcript.recevoir({ locuteur: "vous", texte: "D'accord, je vous écoute.", final: true, debutMs: debutMs - 1, finMs: debutMs - 1 });
         c.transcript.recevoir({ locuteur: "prospect", texte, final: true, debutMs, finMs: debutMs + 800, interlocuteur: 1 });
       });
       t.push(performance.now() - d);
       await new Promise((ok) => setTimeout(ok, 30));
     }
     await c.terminer();
     return t;`,
    OBJECTIONS,
    TOURS,
  );
  if (!Array.isArray(r.ok)) throw new Error(JSON.stringify(r));
  const { p50, p99 } = quantiles(r.ok);
  console.log(
    `parole vers carte d'objection (${TOURS} segments) : p50 ${p50.toFixed(1)} ms, p99 ${p99.toFixed(1)} ms (objectif p99 < 50 ms)`,
  );
} finally {
  await s.fermer();
}
