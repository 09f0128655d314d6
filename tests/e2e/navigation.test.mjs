// The main window's sidebar, address fragment, shortcuts, back history and compact layout, in the
// real window.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { lancer } from "./webdriver.mjs";
import { fermerSession } from "./x11.mjs";

const CONTROLE = "\uE009";
const MAJUSCULE = "\uE008";

async function cliquer(s, selecteur) {
  const el = await s.requete("POST", "/element", { using: "css selector", value: selecteur });
  await s.requete("POST", `/element/${Object.values(el)[0]}/click`, {});
}

/** Presses `touche` with the modifiers held, as a user does. */
async function raccourci(s, touche, ...modificateurs) {
  const actions = [
    ...modificateurs.map((m) => ({ type: "keyDown", value: m })),
    { type: "keyDown", value: touche },
    { type: "keyUp", value: touche },
    ...modificateurs.reverse().map((m) => ({ type: "keyUp", value: m })),
  ];
  await s.requete("POST", "/actions", { actions: [{ type: "key", id: "clavier", actions }] });
  await s.requete("DELETE", "/actions");
}

const ecran = (s) =>
  s.executer(`return [location.hash, document.querySelector(".kv-section[aria-current=page]")?.dataset.section ?? null];`);

async function attendreEcran(s, hash, section) {
  await s.attendreQue(`return location.hash === ${JSON.stringify(hash)};`);
  assert.deepEqual((await ecran(s)).ok, [hash, section]);
}

/** Reloads the page on `fragment`, as a start on that address. */
async function ouvrirSur(s, fragment) {
  await s.executer(`history.replaceState(null, "", ${JSON.stringify(fragment)}); return true;`);
  await s.requete("POST", "/refresh", {});
  await s.attendreQue("return window.__kv && document.readyState === 'complete' && !!document.querySelector('.kv-barre');");
}

describe("main window navigation", () => {
  let s;
  before(async () => {
    s = await lancer({ env: { KV_LANGUE: "", KV_DEMO: "" } });
  });
  after(async () => s && (await fermerSession(s)));

  it("starts on the address's screen, resolving aliases and unknown screens", async () => {
    await ouvrirSur(s, "#/ecosysteme/cycle");
    await attendreEcran(s, "#/framework", "ecosysteme");
    // The sales process's own screen, not the placeholder.
    assert.equal(
      await s.attendreQue(`return !!document.querySelector(".ecran-framework") && !document.querySelector("#pas-encore");`),
      true,
    );
    await ouvrirSur(s, "#/inconnu/x");
    await attendreEcran(s, "#/aujourdhui", "aujourdhui");
  });

  it("follows sidebar clicks and Ctrl+digits, and goes back", async () => {
    await cliquer(s, "[data-section=appels]");
    await attendreEcran(s, "#/appels", "appels");

    await raccourci(s, "5", CONTROLE);
    await attendreEcran(s, "#/relances", "relances");
    assert.equal((await s.executer(`return document.querySelector("#pas-encore h1").textContent;`)).ok, "Relances");
    // Shift makes it another shortcut: nothing moves.
    await raccourci(s, "2", CONTROLE, MAJUSCULE);
    await new Promise((ok) => setTimeout(ok, 300));
    assert.deepEqual((await ecran(s)).ok, ["#/relances", "relances"]);

    await cliquer(s, "[data-section=reglages]");
    await attendreEcran(s, "#/reglages", "reglages");
    await cliquer(s, "#retour");
    await attendreEcran(s, "#/relances", "relances");
    await cliquer(s, "#retour");
    await attendreEcran(s, "#/appels", "appels");
  });

  it("shows Admin only to operators", async () => {
    const admin = () => s.executer(`return !!document.querySelector("[data-section=admin]");`);
    assert.equal((await admin()).ok, false);
    await s.executer(`window.__kv.roleAdministrateur.value = true; return true;`);
    await s.attendreQue(`return !!document.querySelector("[data-section=admin]");`);
    await s.executer(`window.__kv.roleAdministrateur.value = false; return true;`);
  });

  it("collapses the sidebar in a short window and widens it in a tall one, with a dead band between", async () => {
    const compact = async () =>
      (await s.executer(`return document.querySelector("#application").classList.contains("compact");`)).ok;
    const hauteur = async (h) => {
      await s.requete("POST", "/window/rect", { width: 1280, height: h });
      await s.attendreQue(`return window.innerHeight === ${h} || window.outerHeight === ${h};`);
      await new Promise((ok) => setTimeout(ok, 200));
    };
    // 820 pixels high at start: compact.
    assert.equal(await compact(), true);
    await hauteur(960);
    assert.equal(await compact(), false);
    await hauteur(890);
    assert.equal(await compact(), false);
    await hauteur(700);
    assert.equal(await compact(), true);
    await hauteur(890);
    assert.equal(await compact(), true);
    // Collapsed, a section still names itself to assistive technology and in its tooltip.
    const titre = await s.executer(`const b = document.querySelector("[data-section=crm]");
      return [b.querySelector(".kv-section-titre").textContent, b.title.split("\\n")[0], b.getBoundingClientRect().width < 60];`);
    assert.deepEqual(titre.ok, ["Pipeline", "Pipeline", true]);
  });
});
