// The application as a salesperson meets it, on the 20 MB generated state in the local space of a
// fresh data folder (the demonstration left):
//  - process start to the first screen showing the state, beside a bare WebKitGTK window's start;
//  - script work of a switch between "aujourdhui", "crm" and "appels" (click to laid-out screen);
//  - a contact edit (Enter on the sheet) to its document renamed into place on disk.
// Usage: xvfb-run -a dbus-run-session node bench/application.mjs build-bench/kestrava
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { setTimeout as attendre } from "node:timers/promises";
import { descendants, lancer } from "../tests/e2e/webdriver.mjs";

const binaire = process.argv[2] ?? new URL("../build-bench/kestrava", import.meta.url).pathname;
const DEMARRAGES = 3;
const TOURS = 10;
const EDITIONS = 5;
const PAUSE_SAUVEGARDE = 500;

function quantiles(t) {
  const s = [...t].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { mediane: q(0.5), max: s[s.length - 1] };
}
const ms = (x) => `${x.toFixed(1)} ms`;
const verdict = (x, but) => (x <= but ? "objectif tenu" : "OBJECTIF MANQUÉ");

// A fresh data folder whose local space holds the generated state; the demonstration was left.
const dossier = mkdtempSync(join(tmpdir(), "kv-bench-app-"));
const env = {
  HOME: dossier,
  XDG_CONFIG_HOME: join(dossier, "config"),
  XDG_DATA_HOME: join(dossier, "data"),
  XDG_CACHE_HOME: join(dossier, "cache"),
  KV_LANGUE: "fr",
  KV_DEMO: "",
};
const donnees = join(env.XDG_CONFIG_HOME, "io.kestrava.windows");
const etatJson = join(donnees, "etat.json");
mkdirSync(join(donnees, "Espaces"), { recursive: true });
execFileSync("sh", ["-c", `printf '{"version":1,"demo":false}' > "$1"`, "sh", join(donnees, "Espaces/demo.json")]);
execFileSync(join(dirname(binaire), "bench", "bench_moteur"), ["--ecrire", etatJson]);
const taille = statSync(etatJson).size;
for (const [k, v] of Object.entries(env)) process.env[k] = v;

/** Epoch milliseconds at which `pid` started (10 ms resolution). */
function debutProcessus(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const depuisBoot = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]) / 100;
  const maintenant = Date.now();
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return maintenant - (uptime - depuisBoot) * 1000;
}

function pidApplication(s) {
  return descendants(s.pilote.pid).find((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, "utf8").trim() === "kestrava";
    } catch {
      return false;
    }
  });
}

// Waits in the page for the "aujourdhui" screen drawn with the state, then returns the clock at the
// next frame. When it was already there, the figure is an upper bound (said in the output).
const ECRAN_PRET = `return await new Promise((ok) => {
  const deja = window.__kvEtat?.statut() === "pret" && !!document.querySelector(".kv-aujourdhui");
  const voir = () => window.__kvEtat?.statut() === "pret" && document.querySelector(".kv-aujourdhui")
    ? requestAnimationFrame(() => ok({ t: Date.now(), deja })) : setTimeout(voir, 1);
  voir();
});`;

async function demarrage() {
  const fois = [];
  let bornes = 0;
  for (let i = 0; i < DEMARRAGES; i++) {
    const s = await lancer({ binaire, env });
    try {
      const pid = pidApplication(s);
      const debut = debutProcessus(pid);
      const r = (await s.executer(ECRAN_PRET)).ok;
      if (r.deja) bornes++;
      fois.push(r.t - debut);
    } finally {
      await s.fermer();
    }
  }
  return { ...quantiles(fois), bornes };
}

async function fenetreNue() {
  const nue = join(dirname(binaire), "bench-outils", "fenetre_nue");
  if (!existsSync(nue)) return null;
  const fois = [];
  for (let i = 0; i < DEMARRAGES; i++) {
    const t0 = Date.now();
    const p = spawn(nue, [], { stdio: ["ignore", "ignore", "pipe"] });
    await new Promise((ok, ko) => {
      let tampon = "";
      p.stderr.on("data", (d) => {
        tampon += d;
        if (tampon.includes("kv-mesure charge")) ok();
      });
      p.on("exit", () => ko(new Error("la fenêtre nue s'est arrêtée")));
    });
    fois.push(Date.now() - t0);
    p.kill("SIGTERM");
    await new Promise((ok) => p.once("exit", ok));
  }
  return quantiles(fois);
}

// Click on the sidebar, then every task the render queued, then a forced layout.
const BASCULE = `const [section, racine, tours] = arguments;
  const t = [];
  for (let i = 0; i < tours; i++) {
    await new Promise((ok) => setTimeout(ok, 50));
    const d = performance.now();
    document.querySelector('[data-section="' + section + '"]').click();
    while (!document.querySelector(racine)) await new Promise((ok) => setTimeout(ok, 0));
    document.body.getBoundingClientRect();
    void document.body.offsetHeight;
    t.push(performance.now() - d);
    document.querySelector('[data-section="aujourdhui"]').click();
    await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
  }
  return t;`;

async function bascules(s) {
  const res = {};
  for (const [section, racine] of [
    ["crm", ".ecran-crm .colonnes"],
    ["appels", ".kv-appels"],
  ]) {
    res[section] = quantiles((await s.executer(BASCULE, section, racine, TOURS)).ok);
  }
  // Back to "aujourdhui" from "crm".
  const retour = (
    await s.executer(
      `const t = [];
      for (let i = 0; i < arguments[0]; i++) {
        document.querySelector('[data-section="crm"]').click();
        await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 50)));
        const d = performance.now();
        document.querySelector('[data-section="aujourdhui"]').click();
        while (!document.querySelector(".kv-aujourdhui")) await new Promise((ok) => setTimeout(ok, 0));
        void document.body.offsetHeight;
        t.push(performance.now() - d);
      }
      return t;`,
      TOURS,
    )
  ).ok;
  res.aujourdhui = quantiles(retour);
  return res;
}

function inode() {
  try {
    return statSync(etatJson).ino;
  } catch {
    return null;
  }
}

async function edition(s) {
  const id = (await s.executer(`return window.__kvEtat.etat().contacts[0].id;`)).ok;
  await s.executer(`location.hash = "#/ficheContact/" + encodeURIComponent(arguments[0]); return 1;`, id);
  await s.attendreQue(`return !!document.querySelector("[data-champ=poste]");`);
  const el = Object.values(await s.requete("POST", "/element", { using: "css selector", value: "[data-champ=poste]" }))[0];
  const fois = [];
  for (let i = 0; i < EDITIONS; i++) {
    // Nothing pending: the last save is on disk.
    await s.executer(`await window.__kvEtat.viderSauvegarde(); return 1;`);
    await attendre(800);
    const avant = inode();
    const texte = `Acheteuse ${i}`;
    await s.requete("POST", `/element/${el}/click`, {});
    const ctrlA = ["\uE009", "a"].map((v) => ({ type: "keyDown", value: v }));
    await s.requete("POST", "/actions", {
      actions: [{ type: "key", id: "k", actions: [...ctrlA, ...ctrlA.reverse().map((x) => ({ ...x, type: "keyUp" }))] }],
    });
    await s.requete("DELETE", "/actions");
    await s.requete("POST", `/element/${el}/value`, { text: texte });
    const t0 = Date.now();
    await s.requete("POST", `/element/${el}/value`, { text: "\uE007" });
    let t1 = null;
    for (let k = 0; k < 2500 && t1 === null; k++) {
      if (inode() !== avant) t1 = Date.now();
      else await attendre(2);
    }
    if (t1 === null) throw new Error("la modification n'est jamais arrivée sur le disque");
    if (!readFileSync(etatJson, "utf8").includes(texte)) throw new Error("le document écrit n'a pas la modification");
    fois.push(t1 - t0);
  }
  return quantiles(fois);
}

try {
  console.log(`état généré : ${(taille / 1e6).toFixed(1)} Mo dans l'espace local`);
  const d = await demarrage();
  const nue = await fenetreNue();
  console.log(
    `démarrage jusqu'au premier écran montrant l'état : médiane ${d.mediane} ms, max ${d.max} ms (sur ${DEMARRAGES}` +
      (d.bornes ? `, ${d.bornes} bornes hautes` : "") +
      `) — objectif < 1500 ms : ${verdict(d.mediane, 1500)}`,
  );
  if (nue)
    console.log(`démarrage d'une fenêtre WebKitGTK nue (page vide chargée) : médiane ${nue.mediane} ms, max ${nue.max} ms`);

  const s = await lancer({ binaire, env });
  try {
    await s.executer(ECRAN_PRET);
    const b = await bascules(s);
    for (const [ecran, q] of Object.entries(b))
      console.log(
        `bascule vers ${ecran} (clic à écran mis en page) : médiane ${ms(q.mediane)}, max ${ms(q.max)} (sur ${TOURS}) — objectif < 16 ms : ${verdict(q.mediane, 16)}`,
      );
    const e = await edition(s);
    console.log(
      `modification d'un contact jusqu'au document sur le disque : médiane ${e.mediane} ms, max ${e.max} ms (sur ${EDITIONS}) — ` +
        `objectif < ${PAUSE_SAUVEGARDE} + 100 ms : ${verdict(e.mediane, PAUSE_SAUVEGARDE + 100)}`,
    );
  } finally {
    await s.fermer();
  }
} finally {
  rmSync(dossier, { recursive: true, force: true });
}
