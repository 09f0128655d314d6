// Shell benchmarks on the real application (a build made for tests, optimised):
//  - command round-trip from the page: median and 99th percentile, small call and 1 MiB text;
//  - process start to the first script of the main page;
//  - memory (PSS) of the host and its web processes once idle.
// Usage: xvfb-run -a dbus-run-session node bench/coquille.mjs build-bench/kestrava
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { setTimeout as attendre } from "node:timers/promises";
import { descendants, lancer } from "../tests/e2e/webdriver.mjs";

const binaire = process.argv[2] ?? new URL("../build-bench/kestrava", import.meta.url).pathname;

function quantiles(t) {
  const s = [...t].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { mediane: q(0.5), p99: q(0.99) };
}

// The page's clock is coarse (about 1 ms in WebKit): each sample is the mean of a batch of calls.
async function allerRetour() {
  const s = await lancer({ binaire });
  try {
    const mesure = async (nom, args, lots, parLot) =>
      quantiles(
        (
          await s.executer(
            `const [nom, args, lots, parLot] = arguments; const t = [];
             for (let i = 0; i < 20; i++) await window.__kv.invoke(nom, args);
             for (let l = 0; l < lots; l++) { const d = performance.now();
               for (let i = 0; i < parLot; i++) await window.__kv.invoke(nom, args);
               t.push((performance.now() - d) / parLot); }
             return t;`,
            nom,
            args,
            lots,
            parLot,
          )
        ).ok,
      );
    const petit = await mesure("test_echo", { valeur: "petit" }, 200, 20);
    console.log(
      `aller-retour petite commande : médiane ${petit.mediane.toFixed(3)} ms, p99 ${petit.p99.toFixed(3)} ms (lots de 20)`,
    );
    // A small Engine operation through the `moteur` command (page -> Engine thread -> page).
    const moteur = await mesure("moteur", { op: "langue", args: [] }, 200, 20);
    console.log(
      `aller-retour opération du moteur : médiane ${moteur.mediane.toFixed(3)} ms, p99 ${moteur.p99.toFixed(3)} ms (lots de 20)`,
    );
    const gros = await mesure("test_echo", { valeur: "x".repeat(1 << 20) }, 30, 1);
    console.log(`aller-retour texte de 1 Mio : médiane ${gros.mediane.toFixed(2)} ms, p99 ${gros.p99.toFixed(2)} ms`);
  } finally {
    await s.fermer();
  }
}

function pss(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

function nom(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

function memoireDe(pid) {
  const procs = [pid, ...descendants(pid)];
  const m = procs.map((q) => ({ nom: nom(q), pss: pss(q) })).filter((x) => x.pss > 0);
  const total = m.reduce((s, x) => s + x.pss, 0);
  return `${(total / 1024).toFixed(1)} Mo — ` + m.map((x) => `${x.nom} ${(x.pss / 1024).toFixed(1)}`).join(", ");
}

// The reference: a bare WebKitGTK window with an empty page, same toolkit and display.
async function memoireFenetreNue(args, libelle) {
  const nue = join(dirname(binaire), "bench-outils", "fenetre_nue");
  if (!existsSync(nue)) return;
  const p = spawn(nue, args, { stdio: ["ignore", "ignore", "pipe"] });
  await new Promise((ok, ko) => {
    let tampon = "";
    p.stderr.on("data", (d) => {
      tampon += d;
      if (tampon.includes("kv-mesure charge")) ok();
    });
    p.on("exit", () => ko(new Error("la fenêtre nue s'est arrêtée")));
  });
  await attendre(3000);
  console.log(`mémoire au repos (PSS), fenêtre WebKitGTK nue${libelle} : ${memoireDe(p.pid)}`);
  p.kill("SIGTERM");
  await new Promise((ok) => p.once("exit", ok));
}

async function demarrageEtMemoire(essais = 5) {
  const delais = [];
  let memoire = null;
  for (let i = 0; i < essais; i++) {
    const t0 = Date.now();
    const p = spawn(binaire, [], { env: { ...process.env, KV_MESURE: "1" }, stdio: ["ignore", "ignore", "pipe"] });
    const premier = await new Promise((ok, ko) => {
      let tampon = "";
      p.stderr.on("data", (d) => {
        tampon += d;
        const m = tampon.match(/kv-mesure premier-appel (\d+)/);
        if (m) ok(Number(m[1]));
      });
      p.on("exit", () => ko(new Error("l'application s'est arrêtée")));
    });
    delais.push(premier - t0);
    if (i === essais - 1) {
      await attendre(3000);
      memoire = memoireDe(p.pid);
    }
    p.kill("SIGTERM");
    await new Promise((ok) => p.once("exit", ok));
  }
  const d = quantiles(delais);
  console.log(`démarrage jusqu'au premier script de la page : médiane ${d.mediane} ms (sur ${essais})`);
  console.log(`mémoire au repos (PSS), Kestrava : ${memoire}`);
}

await allerRetour();
await demarrageEtMemoire();
await memoireFenetreNue([], "");
await memoireFenetreNue(["--sans-composition"], ", sans composition accélérée");
