// Background mode: the tray menu (read and clicked through a StatusNotifier watcher on the test
// bus), closing to the tray, quitting, launch at login and restarting, with the real application.
import assert from "node:assert/strict";
import { readFileSync, realpathSync, writeFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { setTimeout as attendre } from "node:timers/promises";
import { lancer, racine } from "./webdriver.mjs";
import {
  attendreFenetre,
  fenetres,
  arreterProcessus,
  fermerSession,
  gestionnaireDeFenetres,
  pid,
  pidApplication,
  sortie,
  vivant,
} from "./x11.mjs";
import { ZoneDeNotification } from "./zone_notification.mjs";

const binaire = process.env.KV_BINAIRE ?? `${racine}build-tests/kestrava`;
const entree = () => `${process.env.XDG_CONFIG_HOME}/autostart/io.kestrava.windows.desktop`;

async function attendreQue(f, delaiMs = 15000) {
  const fin = Date.now() + delaiMs;
  for (;;) {
    const v = await f();
    if (v) return v;
    if (Date.now() > fin) throw new Error(`délai dépassé : ${f}`);
    await attendre(100);
  }
}

async function recus(s) {
  return (await s.executer(`return window.__recus;`)).ok;
}

describe("tray and background mode", () => {
  let zone, arreterWm;
  before(async () => {
    arreterWm = await gestionnaireDeFenetres();
    zone = await ZoneDeNotification.demarrer();
  });
  after(() => {
    zone?.fermer();
    arreterWm?.();
  });

  it("builds the menu in French, with the next appointment, and in English after a language change", async () => {
    zone.oublier();
    const s = await lancer({ env: { KV_LANGUE: "" } });
    try {
      const icone = await zone.element();
      assert.equal(icone.titre, "Kestrava");
      assert.deepEqual(await icone.libelles(), [
        "Ouvrir Kestrava",
        "Nouvel appel",
        "—",
        "Réglages…",
        "—",
        "Quitter Kestrava",
      ]);
      await s.executer(
        `return await window.__kv.invoke("arriere_plan_menu", { prochain: "Prochain : Démo Acme à 14:00" });`,
      );
      assert.deepEqual(await icone.libelles(), [
        "Ouvrir Kestrava",
        "Nouvel appel",
        "—",
        "Prochain : Démo Acme à 14:00",
        "—",
        "Réglages…",
        "—",
        "Quitter Kestrava",
      ]);
      await s.executer(`return await window.__kv.invoke("langue_definir", { langue: "en" });`);
      assert.deepEqual(await icone.libelles(), [
        "Open Kestrava",
        "New call",
        "—",
        "Prochain : Démo Acme à 14:00",
        "—",
        "Settings…",
        "—",
        "Quit Kestrava",
      ]);
      await s.executer(`return await window.__kv.invoke("arriere_plan_menu", { prochain: "   " });`);
      assert.deepEqual(await icone.libelles(), ["Open Kestrava", "New call", "—", "Settings…", "—", "Quit Kestrava"]);
    } finally {
      await fermerSession(s);
    }
  });

  it("hides the main window on close, and its items bring it back and reach the page", async () => {
    zone.oublier();
    const s = await lancer({ env: { KV_LANGUE: "" } });
    try {
      const icone = await zone.element();
      const principale = await attendreFenetre("Kestrava");
      await s.executer(
        `window.__recus = []; window.__kv.ecouter("arriere-plan:menu", (e) => window.__recus.push(e)); return true;`,
      );
      // Closed through the window manager: background mode keeps the program in the tray.
      await sortie("xdotool", ["windowactivate", "--sync", String(principale)]);
      await sortie("xdotool", ["key", "alt+F4"]);
      await attendreFenetre("Kestrava", { presente: false });
      assert.ok(vivant(pidApplication(s)));
      await icone.cliquer("Ouvrir Kestrava");
      await attendreFenetre("Kestrava");
      assert.deepEqual(await recus(s), []);

      await s.executer(`return await window.__kv.service("fenetre_cacher");`);
      await attendreFenetre("Kestrava", { presente: false });
      await icone.cliquer("Réglages…");
      await attendreFenetre("Kestrava");
      const r = await attendreQue(async () => (await recus(s))[0]);
      assert.deepEqual(r, { nom: "arriere-plan:menu", charge: "reglages", source: "" });
    } finally {
      await fermerSession(s);
    }
  });

  it("quits from the tray within seconds even when the page is frozen", async () => {
    zone.oublier();
    const s = await lancer({ env: { KV_LANGUE: "" } });
    let p = null;
    try {
      const icone = await zone.element();
      await attendreFenetre("Kestrava");
      p = pidApplication(s);
      await s.executer(`setTimeout(() => { for (;;) {} }, 50); return true;`);
      await attendre(300);
      await icone.cliquer("Quitter Kestrava");
      await attendreQue(async () => !vivant(p), 20000);
    } finally {
      await fermerSession(s);
      if (p && vivant(p)) process.kill(p, "SIGKILL");
    }
  });

  it("writes the launch-at-login entry, and a start with --demarrage stays in the tray", async () => {
    zone.oublier();
    let s = await lancer({ env: { KV_LANGUE: "" } });
    try {
      await zone.element();
      assert.equal((await s.executer(`return await window.__kv.invoke("demarrage_lire");`)).ok, false);
      // The settings switch, as a user turns it on.
      await s.executer(`location.hash = "#/reglages"; return true;`);
      await s.attendreQue(`return document.querySelector("#demarrage") && !document.querySelector("#demarrage").disabled;`);
      await s.executer(`document.querySelector("#demarrage").click(); return true;`);
      const message = await s.attendreQue(`return document.querySelector("#demarrage-message")?.textContent;`);
      assert.equal(message, "Kestrava s'ouvrira à l'ouverture de session.");
      const texte = readFileSync(entree(), "utf8");
      assert.match(
        texte,
        new RegExp(`^Exec="${realpathSync(binaire).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}" --demarrage$`, "m"),
      );
      assert.equal((await s.executer(`return await window.__kv.invoke("demarrage_lire");`)).ok, true);

      // Another copy of the program is not this one; the same path in other letter case is.
      writeFileSync(entree(), texte.replace(/^Exec=.*$/m, `Exec="/opt/autre/kestrava" --demarrage`));
      assert.equal((await s.executer(`return await window.__kv.invoke("demarrage_lire");`)).ok, false);
      writeFileSync(
        entree(),
        texte.replace(/^Exec=(.*)$/m, (_, v) => `Exec=${v.toUpperCase()}`),
      );
      assert.equal((await s.executer(`return await window.__kv.invoke("demarrage_lire");`)).ok, true);
      assert.equal((await s.executer(`return await window.__kv.invoke("arriere_plan_discret");`)).ok, false);
    } finally {
      await fermerSession(s);
    }

    zone.oublier();
    s = await lancer({ args: ["--demarrage"], env: { KV_LANGUE: "" } });
    try {
      const icone = await zone.element();
      await attendre(500);
      assert.deepEqual(await fenetres("Kestrava"), []);
      assert.equal((await s.executer(`return await window.__kv.invoke("arriere_plan_discret");`)).ok, true);
      await icone.cliquer("Ouvrir Kestrava");
      await attendreFenetre("Kestrava");
      assert.equal((await s.executer(`return await window.__kv.invoke("demarrage_regler", { actif: false });`)).ok, null);
      assert.equal((await s.executer(`return await window.__kv.invoke("demarrage_regler", { actif: false });`)).ok, null);
      assert.equal((await s.executer(`return await window.__kv.invoke("demarrage_lire");`)).ok, false);
    } finally {
      await fermerSession(s);
    }
  });

  it("restarts as a new process that becomes the running instance", async () => {
    zone.oublier();
    const s = await lancer({ env: { KV_LANGUE: "" } });
    let ancien = null;
    let nouveau = null;
    try {
      await zone.element();
      await attendreFenetre("Kestrava");
      ancien = pidApplication(s);
      // The call never completes: the process ends.
      await s.executer(`setTimeout(() => window.__kv.invoke("app_relancer"), 300); return true;`);
      nouveau = await attendreQue(async () => {
        for (const f of await fenetres("Kestrava")) {
          const p = await pid(f);
          if (p && p !== ancien) return p;
        }
        return null;
      }, 30000);
      zone.oublier();
      await attendreQue(async () => !vivant(ancien), 20000);
    } finally {
      await fermerSession(s);
      // The next test's copy would find this one still holding the single-instance lock.
      await arreterProcessus(nouveau);
    }
  });
});
