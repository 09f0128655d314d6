// A salesperson's paths through the main window, driven by the keyboard as a user would, checked on
// the state document on disk: an edit on the contact sheet, a refused e-mail, a card moved to another
// stage with its menu.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as attendre } from "node:timers/promises";
import { afterEach, describe, it } from "node:test";
import { lancer } from "./webdriver.mjs";

const ENTREE = "\uE007";
const BAS = "\uE015";
const CONTROLE = "\uE009";
const fichier = () => join(process.env.XDG_CONFIG_HOME, "io.kestrava.windows/Espaces/demo/etat.json");
const surDisque = () => JSON.parse(readFileSync(fichier(), "utf8"));
const contactSurDisque = (id) => surDisque().contacts.find((c) => c.id === id);

async function demarrer() {
  const s = await lancer({ env: { KV_LANGUE: "fr", KV_DEMO: "" } });
  await s.attendreQue(`return window.__kvEtat?.statut() === "pret" && !!document.querySelector(".kv-barre");`);
  return s;
}

/** Waits until the document on disk satisfies `test`. */
async function attendreDisque(test) {
  for (let i = 0; i < 150; i++) {
    try {
      if (existsSync(fichier()) && test(surDisque())) return;
    } catch {
      // Read between two writes: the rename makes this rare, try again.
    }
    await attendre(100);
  }
  throw new Error("the state document on disk never showed the change");
}

async function element(s, selecteur) {
  const el = await s.requete("POST", "/element", { using: "css selector", value: selecteur });
  return Object.values(el)[0];
}

/** Replaces the field's text as a user does (Ctrl+A, typing), then presses Enter. */
async function saisir(s, selecteur, texte) {
  const el = await element(s, selecteur);
  await s.requete("POST", `/element/${el}/click`, {});
  await toutChoisir(s);
  await s.requete("POST", `/element/${el}/value`, { text: texte + ENTREE });
}

async function touches(s, ...valeurs) {
  const actions = valeurs.flatMap((v) => [
    { type: "keyDown", value: v },
    { type: "keyUp", value: v },
  ]);
  await s.requete("POST", "/actions", { actions: [{ type: "key", id: "clavier", actions }] });
  await s.requete("DELETE", "/actions");
}

/** Ctrl+A: the focused field's whole text selected, so that typing replaces it. */
async function toutChoisir(s) {
  const actions = [
    { type: "keyDown", value: CONTROLE },
    { type: "keyDown", value: "a" },
    { type: "keyUp", value: "a" },
    { type: "keyUp", value: CONTROLE },
  ];
  await s.requete("POST", "/actions", { actions: [{ type: "key", id: "clavier", actions }] });
  await s.requete("DELETE", "/actions");
}

async function ouvrirFiche(s, id) {
  await s.executer(`location.hash = "#/ficheContact/" + encodeURIComponent(arguments[0]); return 1;`, id);
  await s.attendreQue(`return !!document.querySelector('[data-fiche="${id}"] [data-champ=poste]');`);
}

describe("a salesperson's paths through the main window", () => {
  let s = null;
  afterEach(async () => {
    if (s) await s.fermer();
    s = null;
  });

  it("an edit typed on the contact sheet is saved after the pause and shown again after a restart", async () => {
    s = await demarrer();
    const id = (await s.executer(`return window.__kvEtat.etat().contacts[0].id;`)).ok;
    await ouvrirFiche(s, id);
    await saisir(s, "[data-champ=poste]", "Directrice des achats");
    await attendreDisque(() => contactSurDisque(id)?.poste === "Directrice des achats");
    await s.fermer();

    s = await demarrer();
    await ouvrirFiche(s, id);
    assert.equal(
      (await s.executer(`return document.querySelector("[data-champ=poste]").value;`)).ok,
      "Directrice des achats",
    );
  });

  it("an invalid e-mail shows its message and leaves the document on disk as it was", async () => {
    s = await demarrer();
    const id = (await s.executer(`return window.__kvEtat.etat().contacts[0].id;`)).ok;
    await s.executer(`await window.__kvEtat.viderSauvegarde(); return 1;`);
    await attendreDisque(() => true);
    const avant = readFileSync(fichier(), "utf8");
    const email = contactSurDisque(id).email;

    await ouvrirFiche(s, id);
    await saisir(s, "[data-champ=email]", "pas-une-adresse");
    const message = await s.attendreQue(`return document.querySelector("#champ-email-erreur")?.textContent;`);
    assert.equal(message, "Adresse e-mail invalide (exemple : nom@societe.fr).");
    assert.equal(
      (await s.executer(`return document.querySelector("[data-champ=email]").getAttribute("aria-invalid");`)).ok,
      "true",
    );
    // Well past the save's pause: nothing was written, the page's state kept the saved address.
    await attendre(1200);
    assert.equal(readFileSync(fichier(), "utf8"), avant);
    assert.equal(
      (await s.executer(`return window.__kvEtat.etat().contacts.find((c) => c.id === arguments[0]).email;`, id)).ok,
      email,
    );
  });

  it("a card moved to the next stage with its keyboard menu lands on disk", async () => {
    s = await demarrer();
    await s.executer(`location.hash = "#/crm"; return 1;`);
    const { id, avant } = await s.attendreQue(`const c = document.querySelector("[data-contact]");
      return c && { id: c.dataset.contact, avant: window.__kvEtat.etat().contacts.find((x) => x.id === c.dataset.contact).etape };`);
    await s.executer(`document.querySelector('[data-contact="${id}"] [data-action=etape]').focus(); return 1;`);
    // Down opens the menu on the current stage, down again moves to the next one.
    await touches(s, BAS);
    await s.attendreQue(`return document.activeElement?.getAttribute("role") === "menuitemradio";`);
    await touches(s, BAS);
    const vers = (await s.executer(`return document.activeElement.dataset.etape;`)).ok;
    assert.notEqual(vers, avant);
    await touches(s, ENTREE);
    await attendreDisque(() => contactSurDisque(id)?.etape === vers);
    // The card sits in its new column, and the focus stayed on its menu button.
    const r = await s.attendreQue(`const b = document.activeElement;
      return b?.dataset.action === "etape" && [b.closest("[data-contact]").dataset.contact,
        b.closest("[data-etape]")?.dataset.etape];`);
    assert.deepEqual(r, [id, vers]);
  });
});
