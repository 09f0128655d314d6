// The state document's life in the real application: with no backend configured it starts in the
// demonstration's own space, keeps the user's changes there across restarts, sets an unreadable
// document aside and says so in the page, and leaving the demonstration opens a space with nothing
// of it.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as attendre } from "node:timers/promises";
import { afterEach, describe, it } from "node:test";
import { lancer } from "./webdriver.mjs";

const racine = () => join(process.env.XDG_CONFIG_HOME, "io.kestrava.windows");
const demo = () => join(racine(), "Espaces/demo");

async function demarrer() {
  const s = await lancer({ env: { KV_LANGUE: "", KV_DEMO: "" } });
  await s.attendreQue(`return window.__kvEtat?.statut() === "pret";`);
  return s;
}

/** Waits until the file exists and `test` accepts its text. */
async function attendreFichier(chemin, test) {
  for (let i = 0; i < 150; i++) {
    if (existsSync(chemin) && test(readFileSync(chemin, "utf8"))) return;
    await attendre(100);
  }
  throw new Error(`${chemin} not written as expected`);
}

const nomsContacts = (s) => s.executer(`return window.__kvEtat.etat().contacts.map((c) => c.nom);`);

describe("the state document of the application", () => {
  let s = null;
  afterEach(async () => {
    if (s) await s.fermer();
    s = null;
  });

  it("starts the demonstration in its own space, and a change survives a restart", async () => {
    s = await demarrer();
    const r = await s.executer(`
      const doc = JSON.parse(await window.__kv.invoke("fichier_lire", { nom: "etat.json" }));
      return { mode: window.__kvEtat.espace().mode, contacts: doc.contacts.length, dansLaPage: window.__kvEtat.etat().contacts.length };`);
    assert.equal(r.ok.mode, "demo");
    assert.ok(r.ok.contacts > 0);
    assert.equal(r.ok.dansLaPage, r.ok.contacts);
    assert.ok(existsSync(join(demo(), "etat.json")));
    assert.equal(existsSync(join(racine(), "etat.json")), false);

    await s.executer(`window.__kvEtat.ajouter("contacts", { prenom: "Zoé", nom: "Persistance" }); return 1;`);
    await attendreFichier(join(demo(), "etat.json"), (t) => t.includes("Persistance"));
    await s.fermer();

    s = await demarrer();
    assert.ok((await nomsContacts(s)).ok.includes("Persistance"));
  });

  it("sets an unreadable document aside at start and says so in the page", async () => {
    mkdirSync(demo(), { recursive: true });
    writeFileSync(join(demo(), "etat.json"), "{ pas du JSON");
    s = await demarrer();
    const texte = await s.attendreQue(`return document.querySelector("#alerte-etat")?.textContent;`);
    const nom = texte.match(/etat-illisible-\d+\.json/)?.[0];
    assert.ok(nom, texte);
    assert.equal(readFileSync(join(demo(), nom), "utf8"), "{ pas du JSON");
    // The demonstration starts again from its data, saved at once.
    const doc = JSON.parse(readFileSync(join(demo(), "etat.json"), "utf8"));
    assert.ok(doc.contacts.length > 0);
  });

  it("leaving the demonstration opens the user's own space with nothing of it, and coming back finds it", async () => {
    s = await demarrer();
    await s.executer(`window.__kvEtat.ajouter("contacts", { prenom: "Zoé", nom: "Persistance" }); return 1;`);
    const demoAvant = (await nomsContacts(s)).ok;
    await s.executer(`await window.__kvEtat.quitterDemo(); return 1;`);
    assert.deepEqual(
      (await s.executer(`return [window.__kvEtat.espace().mode, window.__kvEtat.etat().contacts.length];`)).ok,
      ["local", 0],
    );
    await s.executer(`window.__kvEtat.ajouter("contacts", { prenom: "Moi", nom: "Local" }); return 1;`);
    await attendreFichier(join(racine(), "etat.json"), (t) => t.includes("Local"));
    const local = JSON.parse(readFileSync(join(racine(), "etat.json"), "utf8"));
    assert.deepEqual(
      local.contacts.map((c) => c.nom),
      ["Local"],
    );
    // The demonstration's document kept its last change and nothing of the local space.
    const doc = readFileSync(join(demo(), "etat.json"), "utf8");
    assert.ok(doc.includes("Persistance") && !doc.includes('"Local"'));
    await s.fermer();

    // The choice holds at the next start; coming back to the demonstration finds it as it was left.
    s = await demarrer();
    assert.deepEqual((await nomsContacts(s)).ok, ["Local"]);
    await s.executer(`await window.__kvEtat.continuerSansCompte(); return 1;`);
    assert.deepEqual((await nomsContacts(s)).ok, demoAvant);
    assert.deepEqual(
      readdirSync(racine()).filter((n) => n.startsWith("etat")),
      ["etat.json"],
    );
  });
});
