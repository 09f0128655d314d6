// The admin console in its sandboxed frame of the main window, served on its own origin.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { lancer } from "./webdriver.mjs";
import { basculer, fermerSession } from "./x11.mjs";

describe("admin console", () => {
  let s;
  before(async () => {
    s = await lancer({ env: { KV_LANGUE: "" } });
  });
  after(async () => s && (await fermerSession(s)));

  it("is reserved to administrators", async () => {
    await s.executer(`location.hash = "#/admin"; return true;`);
    assert.equal(await s.attendreQue(`return document.querySelector(".admin h2")?.textContent;`), "Accès réservé");
  });

  it("loads the dashboard in a sandboxed frame that reports ready and gets answers to token requests", async () => {
    await s.executer(`window.__kv.roleAdministrateur.value = true; return true;`);
    await s.attendreQue(`return !!document.querySelector("#cadre-admin");`);
    assert.equal(
      (await s.executer(`return document.querySelector("#cadre-admin").getAttribute("sandbox");`)).ok,
      "allow-scripts allow-forms allow-modals allow-downloads",
    );
    // Ready: the loading indicator goes; no error after the 4-second limit either.
    await s.attendreQue(`return !document.querySelector(".admin .attente");`);
    await new Promise((r) => setTimeout(r, 4500));
    assert.equal((await s.executer(`return !!document.querySelector(".admin .erreur");`)).ok, false);

    const cadre = await s.requete("POST", "/element", { using: "css selector", value: "#cadre-admin" });
    await s.requete("POST", "/frame", { id: cadre });
    // Its inline script ran (allowed by its hash), on an opaque origin, with no way into the app.
    assert.equal(
      (await s.executer(`return document.getElementById("mode").textContent;`)).ok,
      "Mode démonstration (sans réseau)",
    );
    assert.deepEqual((await s.executer(`return [window.origin, typeof window.__KV_HOTE];`)).ok, ["null", "undefined"]);
    const appel = await s.executer(`return await window.webkit.messageHandlers.kv.postMessage(
      { cle: "0".repeat(32), type: "commande", nom: "lancement_options", args: "{}" });`);
    assert.match(appel.erreur, /ne vient pas de l'application/);
    // Offline, nobody is signed in: the answer is null, and it comes back.
    assert.deepEqual((await s.executer(`return await window.jetonAdmin();`)).ok, null);
    await s.requete("POST", "/frame/parent", {});
  });

  it("serves nothing to the prompter window", async () => {
    await s.executer(
      `window.__kv.ecouter("souffleur:action", () => {}); return await window.__kv.invoke("souffleur_ouvrir", { discret: true });`,
    );
    await basculer(s, "souffleur");
    await s.executer(`const f = document.createElement("iframe"); f.id = "essai"; f.src = "kvadmin://localhost/index.html";
      document.body.append(f); await new Promise((ok) => f.addEventListener("load", ok)); return true;`);
    const cadre = await s.requete("POST", "/element", { using: "css selector", value: "#essai" });
    await s.requete("POST", "/frame", { id: cadre });
    assert.equal((await s.executer(`return document.documentElement.outerHTML.includes("Administration");`)).ok, false);
    await s.requete("POST", "/frame/parent", {});
    await basculer(s, "principale");
  });
});
