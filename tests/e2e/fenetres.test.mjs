// The prompter and the notification panel in the real application, under a real window manager.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { setTimeout as attendre } from "node:timers/promises";
import { lancer } from "./webdriver.mjs";
import {
  attendreFenetre,
  basculer,
  fenetreActive,
  fenetres,
  fermerSession,
  geometrie,
  gestionnaireDeFenetres,
  pixel,
  propriete,
} from "./x11.mjs";

const ECRAN = { largeur: 1600, hauteur: 1000 };

async function attendreQue(f, delaiMs = 15000) {
  const fin = Date.now() + delaiMs;
  for (;;) {
    const v = await f();
    if (v) return v;
    if (Date.now() > fin) throw new Error(`délai dépassé : ${f}`);
    await attendre(100);
  }
}

describe("prompter and notification panel", () => {
  let s, arreterWm, principale;
  before(async () => {
    arreterWm = await gestionnaireDeFenetres();
    s = await lancer({ env: { KV_LANGUE: "", KV_DEMO: "" } });
    principale = await attendreFenetre("Kestrava");
    // The main window answers the prompter's "pret" with a floating state, as the call screen does.
    await s.executer(`window.__actions = [];
      window.__kv.ecouter("souffleur:action", (e) => {
        window.__actions.push(e);
        if (e.charge && e.charge.type === "pret")
          window.__kv.emettreVers("souffleur", "souffleur:etat", { flottant: true, texte: "Bonjour" });
      });
      window.__kv.ecouter("notifications:action", (e) => window.__actions.push(e));
      return true;`);
  });
  after(async () => {
    if (s) await fermerSession(s);
    arreterWm?.();
  });

  it("opens the prompter kept above, 24 px in from the top-right corner, without taking focus", async () => {
    await s.executer(`return await window.__kv.invoke("souffleur_ouvrir", { discret: true });`);
    const id = await attendreFenetre("Murmur");
    assert.match(await propriete(id, "_NET_WM_STATE"), /_NET_WM_STATE_ABOVE/);
    assert.match(await propriete(id, "WM_HINTS"), /Client accepts input or input focus: False/);
    assert.equal(await fenetreActive(), principale);
    // The window takes its content's size; the content is 560 wide.
    const g = await attendreQue(async () => {
      const g = await geometrie(id);
      return g.largeur === 560 && g.hauteur < 120 ? g : null;
    });
    assert.deepEqual([g.x, g.y], [ECRAN.largeur - 560 - 24, 24]);
    await basculer(s, "souffleur");
    const h = (await s.executer(`return Math.ceil(document.querySelector(".souffleur").getBoundingClientRect().height);`))
      .ok;
    assert.equal(g.hauteur, h);
    await basculer(s, "principale");
    const a = await s.executer(`return window.__actions;`);
    assert.deepEqual(a.ok[0], { nom: "souffleur:action", charge: { type: "pret" }, source: "souffleur" });
  });

  it("keeps its centre when the content narrows by 80 px", async () => {
    const id = await attendreFenetre("Murmur");
    await basculer(s, "souffleur");
    await s.executer(`document.querySelector(".souffleur").style.width = "480px"; return true;`);
    const g = await attendreQue(async () => {
      const g = await geometrie(id);
      return g.largeur === 480 ? g : null;
    });
    assert.equal(g.x, ECRAN.largeur - 560 - 24 + 40);
    await s.executer(`document.querySelector(".souffleur").style.width = ""; return true;`);
    await attendreQue(async () => (await geometrie(id)).largeur === 560);
    await basculer(s, "principale");
  });

  it("takes the keyboard only while keyboard mode is on", async () => {
    const id = await attendreFenetre("Murmur");
    await basculer(s, "souffleur");
    await s.executer(`document.querySelector(".souffleur button").click(); return true;`);
    await attendreQue(async () => /input focus: True/.test(await propriete(id, "WM_HINTS")));
    await attendreQue(async () => (await fenetreActive()) === id);
    await s.executer(`document.querySelector(".souffleur button").click(); return true;`);
    await attendreQue(async () => /input focus: False/.test(await propriete(id, "WM_HINTS")));
    // The prompter may not call the main window's commands.
    const r = await s.executer(`return await window.__kv.invoke("souffleur_ouvrir", { discret: true });`);
    assert.match(r.erreur, /non autorisée/);
    await basculer(s, "principale");
  });

  it("is painted out of the application's own screenshots while discreet", async () => {
    const id = await attendreFenetre("Murmur");
    const g = await geometrie(id);
    const dossier = mkdtempSync(join(tmpdir(), "kv-capture-"));
    const capture = async (nom) => {
      const r = await s.executer(`const b = new Uint8Array(await window.__kv.invoke("test_capture_ecran"));
        let t = ""; for (let i = 0; i < b.length; i += 0x8000) t += String.fromCharCode(...b.subarray(i, i + 0x8000));
        return btoa(t);`);
      assert.ok(r.ok, JSON.stringify(r));
      const f = join(dossier, nom);
      writeFileSync(f, Buffer.from(r.ok, "base64"));
      return pixel(f, g.x + 20, g.y + g.hauteur - 10);
    };
    assert.deepEqual(await capture("discret.png"), [0x2a, 0x2c, 0x30]);
    await s.executer(`return await window.__kv.invoke("souffleur_discret", { discret: false });`);
    // The prompter card's surface in the light theme.
    assert.deepEqual(await capture("visible.png"), [0xff, 0xff, 0xff]);
    await s.executer(`return await window.__kv.invoke("souffleur_discret", { discret: true });`);
    assert.deepEqual(await capture("discret2.png"), [0x2a, 0x2c, 0x30]);
  });

  it("shows the existing prompter on a second open and destroys it on close", async () => {
    await s.executer(`return await window.__kv.service("fenetre_cacher", { label: "souffleur" });`).catch(() => {});
    await s.executer(`return await window.__kv.invoke("souffleur_ouvrir", { discret: true });`);
    await attendreFenetre("Murmur");
    assert.equal((await fenetres("Murmur")).length, 1);
    await s.executer(`return await window.__kv.invoke("souffleur_fermer");`);
    await attendreFenetre("Murmur", { presente: false });
    const h = await s.requete("GET", "/window/handles");
    assert.equal(h.length, 1);
  });

  it("anchors the panel flush top-right, shows and hides it with its cards, stamps its actions", async () => {
    await s.executer(`return await window.__kv.invoke("notifications_ouvrir", { discret: false });`);
    // The panel says it is ready once it listens, as the notification centre expects.
    await attendreQue(async () => {
      const r = await s.executer(
        `return window.__actions.some((e) => e.nom === "notifications:action" && e.charge.type === "pret");`,
      );
      return r.ok;
    });
    const carte = {
      elements: [{ id: "c1", titre: "Appel détecté", actions: [{ type: "rejoindre", libelle: "Rejoindre" }] }],
    };
    await s.executer(`return await window.__kv.emettreVers("notifications", "notifications:etat", arguments[0]);`, carte);
    const id = await attendreFenetre("Notifications Kestrava");
    assert.match(await propriete(id, "_NET_WM_STATE"), /_NET_WM_STATE_ABOVE/);
    assert.match(await propriete(id, "_NET_WM_DESKTOP"), /4294967295/);
    assert.equal(await fenetreActive(), principale);
    const g = await attendreQue(async () => {
      const g = await geometrie(id);
      return g.largeur === 372 ? g : null;
    });
    assert.deepEqual([g.x + g.largeur, g.y], [ECRAN.largeur, 0]);

    await basculer(s, "notifications");
    await s.executer(`document.querySelector(".carte .actions button").click(); return true;`);
    await basculer(s, "principale");
    const a = await attendreQue(async () => {
      const r = await s.executer(`return window.__actions.filter((e) => e.nom === "notifications:action");`);
      return r.ok.find((e) => e.charge.type === "rejoindre");
    });
    assert.deepEqual(a, { nom: "notifications:action", charge: { type: "rejoindre", id: "c1" }, source: "notifications" });

    await s.executer(`return await window.__kv.emettreVers("notifications", "notifications:etat", { elements: [] });`);
    await attendreFenetre("Notifications Kestrava", { presente: false });
    await s.executer(`return await window.__kv.emettreVers("notifications", "notifications:etat", arguments[0]);`, carte);
    await attendreFenetre("Notifications Kestrava");
  });
});
