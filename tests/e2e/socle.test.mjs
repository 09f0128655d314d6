// The real application under Xvfb, driven through WebKitWebDriver.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { lancer } from "./webdriver.mjs";

describe("main window and command surface", () => {
  let s;
  before(async () => {
    s = await lancer({ env: { KV_LANGUE: "", KV_DEMO: "" } });
  });
  after(async () => s && (await s.fermer()));

  it("shows the web application in a 1280 × 820 window titled Kestrava", async () => {
    assert.equal(await s.requete("GET", "/title"), "Kestrava");
    const rect = await s.requete("GET", "/window/rect");
    assert.deepEqual([rect.width, rect.height], [1280, 820]);
    // The version in the sidebar's footer, the launch options in the settings.
    const version = await s.attendreQue("return document.querySelector('.kv-barre #version')?.textContent;");
    assert.equal(version, "0.6.21");
    await s.executer(`location.hash = "#/reglages/a-propos"; return true;`);
    assert.equal(await s.attendreQue("return document.querySelector('#demo')?.textContent;"), "non");
  });

  it("round-trips a command and returns byte results as an ArrayBuffer", async () => {
    const r = await s.executer(`return await window.__kv.invoke("test_echo", { valeur: { a: [1, "é", null] } });`);
    assert.deepEqual(r.ok, { a: [1, "é", null] });
    const o = await s.executer(`const b = await window.__kv.invoke("test_octets", { taille: 300 });
      return [b instanceof ArrayBuffer, b.byteLength, new Uint8Array(b)[257]];`);
    assert.deepEqual(o.ok, [true, 300, 1]);
  });

  it("refuses a command the window may not call, and bad arguments, before running it", async () => {
    const r = await s.executer(`return await window.__kv.invoke("souffleur_clavier", { actif: true });`);
    assert.match(r.erreur, /non autorisée/);
    const a = await s.executer(`return await window.__kv.invoke("langue_definir", {});`);
    assert.equal(a.erreur, "langue_definir : argument manquant « langue »");
  });

  it("answers in English after langue_definir en, in French for EN", async () => {
    await s.executer(`return await window.__kv.invoke("langue_definir", { langue: "en" });`);
    let r = await s.executer(`return await window.__kv.invoke("inexistante");`);
    assert.equal(r.erreur, "Unknown command: inexistante");
    await s.executer(`return await window.__kv.invoke("langue_definir", { langue: "EN" });`);
    r = await s.executer(`return await window.__kv.invoke("inexistante");`);
    assert.equal(r.erreur, "Commande inconnue : inexistante");
  });

  it("carries a raw byte body with its headers to the command (piece_ouvrir)", async () => {
    const inconnue = await s.executer(
      `return await window.__kv.invokeBrut("piece_ouvrir", new Uint8Array([1, 2]), { "x-kv-id": "../x", "x-kv-nom": "a.pdf", "x-kv-type": "application/pdf" });`,
    );
    assert.equal(inconnue.erreur, "Pièce inconnue.");
    const absente = await s.executer(
      `return await window.__kv.invokeBrut("piece_ouvrir", new Uint8Array(0), { "x-kv-id": "pc_1", "x-kv-nom": "devis.pdf", "x-kv-type": "application/pdf" });`,
    );
    assert.equal(absente.ok, false);
    const sansCle = await s.executer(
      `const r = await fetch(location.protocol + "//" + location.host + "/__kv/brut/piece_ouvrir", { method: "POST", body: "x" }); return r.status;`,
    );
    assert.equal(sansCle.ok, 403);
  });

  it("refuses calls without the key", async () => {
    const r = await s.executer(`return await window.webkit.messageHandlers.kv.postMessage(
      { cle: "00000000000000000000000000000000", type: "commande", nom: "lancement_options", args: "{}" });`);
    assert.match(r.erreur, /ne vient pas de l'application/);
  });

  it("gives a page of another origin neither the key nor any command", async () => {
    const cle = (await s.executer(`return window.__KV_HOTE.cle;`)).ok;
    const serveur = createServer((_, rep) => rep.end("<!doctype html><title>ailleurs</title><p>ailleurs</p>"));
    await new Promise((ok) => serveur.listen(0, "127.0.0.1", ok));
    try {
      await s.requete("POST", "/url", { url: `http://127.0.0.1:${serveur.address().port}/` });
      assert.equal(await s.requete("GET", "/title"), "ailleurs");
      const r = await s.executer(
        `
        if (window.__KV_HOTE) return "clé injectée";
        return await window.webkit.messageHandlers.kv.postMessage(
          { cle: arguments[0], type: "commande", nom: "lancement_options", args: "{}" });`,
        cle,
      );
      assert.ok(r.erreur, JSON.stringify(r));
      assert.match(r.erreur, /ne vient pas de l'application/);
    } finally {
      serveur.close();
    }
  });
});

describe("launch language", () => {
  it("forces English with KV_LANGUE=EN-us before any page script", async () => {
    const s = await lancer({ env: { KV_LANGUE: "EN-us" } });
    try {
      assert.equal((await s.executer(`return window.__KV_LANGUE;`)).ok, "en");
      await s.executer(`location.hash = "#/reglages/a-propos"; return true;`);
      assert.equal(await s.attendreQue("return document.querySelector('#demo')?.textContent;"), "no");
    } finally {
      await s.fermer();
    }
  });
});
