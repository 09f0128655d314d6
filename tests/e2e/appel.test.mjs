// A live call in the real application: the demonstration call started from the new call screen
// plays the Engine's scenario, the prompter window shows the objection card when the prospect
// objects, and ending the call keeps its record, transcript included, in the document on disk.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as attendre } from "node:timers/promises";
import { after, before, describe, it } from "node:test";
import { lancer } from "./webdriver.mjs";
import { basculer, fermerSession } from "./x11.mjs";

const documentDemo = () => join(process.env.XDG_CONFIG_HOME, "io.kestrava.windows", "Espaces/demo", "etat.json");

async function cliquerTexte(s, texte) {
  const el = await s.requete("POST", "/element", {
    using: "xpath",
    value: `//button[normalize-space(.)=${JSON.stringify(texte)}]`,
  });
  await s.requete("POST", `/element/${Object.values(el)[0]}/click`, {});
}

/** Ctrl+digit as a user presses it. */
async function controle(s, chiffre) {
  const actions = [
    { type: "keyDown", value: "\uE009" },
    { type: "keyDown", value: chiffre },
    { type: "keyUp", value: chiffre },
    { type: "keyUp", value: "\uE009" },
  ];
  await s.requete("POST", "/actions", { actions: [{ type: "key", id: "clavier", actions }] });
  await s.requete("DELETE", "/actions");
}

/** The call records of the document on disk, once `test` accepts one of them. */
async function appelSurDisque(test) {
  for (let i = 0; i < 200; i++) {
    if (existsSync(documentDemo())) {
      try {
        const a = JSON.parse(readFileSync(documentDemo(), "utf8")).appels?.find(test);
        if (a) return a;
      } catch {
        // Read while being replaced: the next look sees the whole file.
      }
    }
    await attendre(100);
  }
  throw new Error("call record not saved");
}

describe("the demonstration call", () => {
  let s;
  before(async () => {
    s = await lancer({ env: { KV_LANGUE: "fr", KV_DEMO: "" } });
    await s.attendreQue(`return window.__kvEtat?.statut() === "pret";`);
  });
  after(async () => s && (await fermerSession(s)));

  it("plays to the end, shows the objection in the prompter and saves the record with its transcript", async () => {
    const avant = (await s.executer(`return window.__kvEtat.etat().appels.map((a) => a.id);`)).ok;
    await s.executer(
      `window.__KV_VITESSE_DEMO = 0.05; window.__kv.vitesseDemo?.(0.05); location.hash = "#/nouvelAppel"; return 1;`,
    );
    await s.attendreQue(`return !!document.querySelector("main.nouvel-appel");`);
    await cliquerTexte(s, "Démarrer un appel de démonstration");

    // The prompter opens with the call and holds the card once the prospect objects.
    await basculer(s, "souffleur");
    const categorie = await s.attendreQue(
      `return document.querySelector(".kv-souffleur-objection header strong")?.textContent || null;`,
      120000,
    );
    assert.ok(categorie.length > 0);

    await basculer(s, "principale");
    // During the call Ctrl+1..3 ask for help: the window stays on the call.
    await controle(s, "2");
    await attendre(300);
    assert.equal((await s.executer(`return location.hash;`)).ok, "#/enAppel");
    await s.attendreQue(`return !!document.querySelector(".en-appel-cx.demo_fini");`, 120000);
    await cliquerTexte(s, "Terminer l'appel");
    await s.attendreQue(`return !!document.querySelector(".en-appel-fin");`);

    const record = await appelSurDisque((a) => !avant.includes(a.id) && (a.transcript?.length ?? 0) > 0);
    const qui = new Set(record.transcript.map((x) => x.locuteur));
    assert.ok(qui.has("vous") && qui.has("prospect"), [...qui].join(","));
    assert.ok(record.transcript.every((x) => typeof x.texte === "string" && x.texte.length > 0));
  });
});
