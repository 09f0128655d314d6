// Plays the demonstration call in a build made for tests and saves pictures of what a user sees:
// the main window and the prompter at the scenario's objection, then the main window once the call
// has ended. Run inside a display (scripts/run starts a virtual one).
//   node scripts/capture.mjs <kestrava binary> <output folder>
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { lancer } from "../tests/e2e/webdriver.mjs";
import { basculer, fermerSession } from "../tests/e2e/x11.mjs";

const [binaire, sortie] = process.argv.slice(2);
if (!binaire || !sortie) {
  console.error("usage : node scripts/capture.mjs <kestrava> <dossier>");
  process.exit(2);
}

// Fast enough to reach the objection in a few seconds, slow enough for the card to be read live.
const VITESSE = 0.25;

// The whole virtual screen, where the main window and the prompter both stand (WebDriver's own
// screenshot does not answer for these windows).
async function photo(_s, nom) {
  execFileSync("import", ["-window", "root", join(sortie, nom)]);
  console.log(`capture : ${join(sortie, nom)}`);
}

async function cliquerTexte(s, texte) {
  const el = await s.requete("POST", "/element", {
    using: "xpath",
    value: `//button[normalize-space(.)=${JSON.stringify(texte)}]`,
  });
  await s.requete("POST", `/element/${Object.values(el)[0]}/click`, {});
}

const s = await lancer({ binaire, env: { KV_LANGUE: "fr", KV_DEMO: "" } });
let code = 0;
try {
  await s.attendreQue(`return window.__kvEtat?.statut() === "pret";`, 30000);
  await photo(s, "capture.png");
  await s.executer(
    `window.__KV_VITESSE_DEMO = ${VITESSE}; window.__kv.vitesseDemo?.(${VITESSE}); location.hash = "#/nouvelAppel"; return 1;`,
  );
  await s.attendreQue(`return !!document.querySelector("main.nouvel-appel");`);
  await photo(s, "capture-nouvel-appel.png");
  await cliquerTexte(s, "Démarrer un appel de démonstration");

  await basculer(s, "souffleur");
  await s.attendreQue(`return !!document.querySelector(".kv-souffleur-objection");`, 120000);
  await new Promise((ok) => setTimeout(ok, 300));
  await photo(s, "capture-souffleur.png");
  await basculer(s, "principale");
  await photo(s, "capture-appel.png");

  await s.attendreQue(`return !!document.querySelector(".en-appel-cx.demo_fini");`, 300000);
  await cliquerTexte(s, "Terminer l'appel");
  await s.attendreQue(`return !!document.querySelector(".en-appel-fin");`);
  await new Promise((ok) => setTimeout(ok, 500));
  await photo(s, "capture-fin.png");
} catch (e) {
  console.error(`capture : échec : ${e.message}`);
  code = 1;
} finally {
  await fermerSession(s);
}
process.exit(code);
