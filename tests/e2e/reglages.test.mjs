// The settings screen in the real window: the pre-call check listens to a private PulseAudio where
// this file plays a tone as the microphone and another as the computer audio, and the language
// switch changes the page and the host's messages at once.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { after, before, describe, it } from "node:test";
import { lancer, racine } from "./webdriver.mjs";
import { basculer } from "./x11.mjs";

/** A private PulseAudio kept while this file runs (avec-pulse.sh ends it when our input closes). */
async function demarrerPulse() {
  const p = spawn("bash", [`${racine}tests/pulse/avec-pulse.sh`, "bash", "-c", 'echo "$PULSE_SERVER"; cat >/dev/null'], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const fin = new Promise((ok) => p.on("exit", ok));
  const adresse = await new Promise((ok, ko) => {
    let lu = "";
    p.stdout.on("data", (d) => {
      lu += d;
      if (lu.includes("\n")) ok(lu.slice(0, lu.indexOf("\n")));
    });
    p.on("exit", (code) => ko(new Error(`PulseAudio privé arrêté (${code})`)));
  });
  return {
    adresse,
    arreter: async () => {
      p.stdin.end();
      await fin;
    },
  };
}

/** Plays a sine tone into a sink for `secondes`; returns its stop. */
function jouer(pulse, sink, frequence, secondes) {
  const taux = 48000;
  const n = taux * secondes;
  const pcm = Buffer.alloc(n * 4);
  for (let i = 0; i < n; i++) {
    const v = Math.round(Math.sin((2 * Math.PI * frequence * i) / taux) * 0.3 * 32767);
    pcm.writeInt16LE(v, i * 4);
    pcm.writeInt16LE(v, i * 4 + 2);
  }
  const p = spawn("pacat", ["--playback", `--device=${sink}`, "--format=s16le", `--rate=${taux}`, "--channels=2"], {
    stdio: ["pipe", "ignore", "inherit"],
    env: { ...process.env, PULSE_SERVER: pulse.adresse },
  });
  p.stdin.on("error", () => {});
  p.stdin.end(pcm);
  const fin = new Promise((ok) => p.on("exit", ok));
  return async () => {
    p.kill("SIGTERM");
    await fin;
  };
}

describe("settings screen", () => {
  let pulse;
  let s;
  before(async () => {
    pulse = await demarrerPulse();
    s = await lancer({ env: { KV_LANGUE: "", KV_DEMO: "", PULSE_SERVER: pulse.adresse } });
  });
  after(async () => {
    if (s) await s.fermer();
    if (pulse) await pulse.arreter();
  });

  it("checks both sources with live meters and says they work", async () => {
    await s.executer(`location.hash = "#/reglages/audio"; return true;`);
    await s.attendreQue(`return document.querySelector("[role=tabpanel]")?.dataset.onglet === "audio";`);
    const arrets = [jouer(pulse, "kv_micro_src", 440, 20), jouer(pulse, "kv_hp", 660, 20)];
    try {
      await s.executer(`document.querySelector("#essai-lancer").click(); return true;`);
      await s.attendreQue(`return !!document.querySelector("#essai-progression progress");`);
      // Both meters move while the check listens.
      const niveaux = await s.attendreQue(
        `const m = [...document.querySelectorAll("[role=meter]")].map((e) => Number(e.getAttribute("aria-valuenow")));
         return m.length === 2 && m.every((v) => v > 0) ? m : null;`,
      );
      assert.equal(niveaux.length, 2);
      const verdicts = await s.attendreQue(
        `const l = [...document.querySelectorAll("#essai-resultat [data-verdict]")];
         return l.length ? l.map((e) => [e.dataset.source, e.dataset.verdict]) : null;`,
      );
      assert.deepEqual(verdicts, [
        ["micro", "ok"],
        ["ordinateur", "ok"],
      ]);
      assert.match(
        await s.attendreQue(`return document.querySelector("#essai-resultat").textContent;`),
        /Votre voix est bien captée/,
      );
    } finally {
      for (const a of arrets) await a();
    }
  });

  it("says the computer audio was silent when nothing plays", async () => {
    const arreter = jouer(pulse, "kv_micro_src", 440, 20);
    try {
      await s.executer(`document.querySelector("#essai-lancer").click(); return true;`);
      await s.attendreQue(`return !!document.querySelector("#essai-progression");`);
      const verdicts = await s.attendreQue(
        `const l = [...document.querySelectorAll("#essai-resultat [data-verdict]")];
         return !document.querySelector("#essai-progression") && l.length ? l.map((e) => [e.dataset.source, e.dataset.verdict]) : null;`,
      );
      assert.deepEqual(verdicts, [
        ["micro", "ok"],
        ["ordinateur", "silencieux"],
      ]);
    } finally {
      await arreter();
    }
  });

  it("switches to English at once, host messages included, and back", async () => {
    await s.executer(`document.querySelector("#reglages-onglet-general").click(); return true;`);
    await s.attendreQue(`return location.hash === "#/reglages/general" && !!document.querySelector("#langue");`);
    assert.equal(await s.attendreQue(`return document.querySelector("h1").textContent;`), "Réglages");
    const changer = (l) =>
      s.executer(`const e = document.querySelector("#langue"); e.value = "${l}";
        e.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
    await changer("en");
    assert.equal(
      await s.attendreQue(
        `return document.querySelector("h1").textContent === "Settings" && document.querySelector("#reglages-onglet-donnees").textContent;`,
      ),
      "Data",
    );
    await s.attendreQue(
      `try { await window.__kv.invoke("inexistante"); } catch (e) { return e.message === "Unknown command: inexistante"; } return false;`,
    );
    // The prompter opens in the chosen language, then follows a switch made while it is open.
    await s.executer(`return await window.__kv.invoke("souffleur_ouvrir", { discret: true });`);
    await basculer(s, "souffleur");
    await s.attendreQue(`return document.documentElement.lang === "en";`);
    await basculer(s, "principale");
    await changer("fr");
    await basculer(s, "souffleur");
    await s.attendreQue(`return document.documentElement.lang === "fr";`);
    await basculer(s, "principale");
    await s.executer(`return await window.__kv.invoke("souffleur_fermer");`);
    assert.equal(
      await s.attendreQue(
        `return document.querySelector("h1").textContent === "Réglages" && document.documentElement.lang;`,
      ),
      "fr",
    );
  });

  it("shows the data folder the host resolves and the launch options", async () => {
    await s.executer(`location.hash = "#/reglages/donnees"; return true;`);
    const chemin = await s.attendreQue(
      `const t = document.querySelector("#dossier-donnees")?.textContent; return t && t.startsWith("/") ? t : null;`,
    );
    assert.equal(chemin, `${process.env.XDG_CONFIG_HOME}/io.kestrava.windows`);
    await s.executer(`location.hash = "#/reglages/a-propos"; return true;`);
    assert.equal(await s.attendreQue(`return document.querySelector("#demo")?.textContent;`), "non");
    assert.equal(await s.attendreQue(`return document.querySelector("#version-reglages")?.textContent;`), "0.6.21");
  });
});
