// Local data through the real application: the file store and the vault called from the page, and
// the save dialog driven like a user would (X11 keyboard through xdotool).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { lancer } from "./webdriver.mjs";

const x = (...args) => execFileSync("xdotool", args, { encoding: "utf8", timeout: 20000 }).trim();

/** Waits for the visible dialog titled `titre` and returns its X window id. */
function dialogue(titre) {
  const ids = x("search", "--sync", "--onlyvisible", "--name", `^${titre}$`).split("\n");
  return ids[ids.length - 1];
}

/** Types a full path into the save dialog and confirms it. */
function choisir(fenetre, chemin) {
  x("windowfocus", "--sync", fenetre);
  x("key", "--clearmodifiers", "ctrl+a");
  x("type", "--delay", "10", chemin);
  x("key", "Return");
}

/** Waits until the dialog window `fenetre` is no longer shown. */
function attendreFermeture(fenetre) {
  for (let i = 0; i < 200; i++) {
    let visibles = [];
    try {
      visibles = x("search", "--onlyvisible", "--name", "^Exporter le transcript$").split("\n");
    } catch {
      // none shown
    }
    if (!visibles.includes(fenetre)) return;
    execFileSync("sleep", ["0.05"]);
  }
  throw new Error(`dialog ${fenetre} still open`);
}

describe("local data in the application", () => {
  let s;
  before(async () => {
    // A keyring unlocked with a test password, on this private session bus.
    execFileSync("sh", ["-c", "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null"]);
    s = await lancer({ env: { KV_LANGUE: "", KV_DEMO: "" } });
  });
  after(async () => s && (await s.fermer()));

  it("writes and reads the state document of the active space", async () => {
    // The application opens its own space at start (the demonstration's, with no backend): this test
    // moves the host to another space only once that start is over, and gives it back afterwards.
    const { dossier } = await s.attendreQue(
      `return window.__kvEtat?.statut() === "pret" && { dossier: window.__kvEtat.dossier() };`,
    );
    const r = await s.executer(`
      await window.__kv.invoke("espace_activer", { dossier: "Espaces/e2e" });
      await window.__kv.invoke("fichier_ecrire", { nom: "etat.json", contenu: '{"version":2,"nom":"é"}' });
      return await window.__kv.invoke("fichier_lire", { nom: "etat.json" });`);
    assert.equal(r.ok, '{"version":2,"nom":"é"}');
    const fichier = join(process.env.XDG_CONFIG_HOME, "io.kestrava.windows/Espaces/e2e/etat.json");
    assert.equal(readFileSync(fichier, "utf8"), '{"version":2,"nom":"é"}');
    await s.executer(`return await window.__kv.invoke("espace_activer", { dossier: arguments[0] });`, dossier);
  });

  it("keeps a long session in the desktop keyring", async () => {
    const r = await s.executer(`
      const v = "x".repeat(2500) + "😀";
      await window.__kv.invoke("secret_ecrire", { cle: "session.e2e-compte", valeur: v });
      return (await window.__kv.invoke("secret_lire", { cle: "session.e2e-compte" })) === v;`);
    assert.deepEqual(r, { ok: true });
    const refus = await s.executer(`return await window.__kv.invoke("secret_lire", { cle: "autre" });`);
    assert.equal(refus.erreur, "Clé du coffre refusée.");
  });

  it("save dialog: modal to the main window, and never replaces a file the user did not confirm", async () => {
    const d = mkdtempSync(join(tmpdir(), "kv-e2e-"));
    writeFileSync(join(d, "notes.txt"), "précieux");
    const lancerExport = () =>
      s.executer(`window.__fin = null;
        window.__kv.invoke("texte_enregistrer_sous", { nom: "Transcript a/b", contenu: "le texte",
          titre: "Exporter le transcript", filtre: "Fichier texte" })
          .then((v) => (window.__fin = { ok: v }), (e) => (window.__fin = { erreur: e.message }));
        return 1;`);

    await lancerExport();
    const f1 = dialogue("Exporter le transcript");
    const parent = execFileSync("xprop", ["-id", f1, "WM_TRANSIENT_FOR"], { encoding: "utf8" });
    assert.match(parent, /window id # 0x/);
    // "notes" without extension: notes.txt exists, so the dialog comes back about that file.
    choisir(f1, join(d, "notes"));
    attendreFermeture(f1);
    const f2 = dialogue("Exporter le transcript");
    assert.notEqual(f2, f1);
    x("windowfocus", "--sync", f2);
    x("key", "Escape");
    attendreFermeture(f2);
    assert.deepEqual(await s.attendreQue("return window.__fin;"), { ok: null });
    assert.equal(readFileSync(join(d, "notes.txt"), "utf8"), "précieux");

    await lancerExport();
    choisir(dialogue("Exporter le transcript"), join(d, "compte-rendu"));
    assert.deepEqual(await s.attendreQue("return window.__fin;"), { ok: join(d, "compte-rendu.txt") });
    assert.equal(readFileSync(join(d, "compte-rendu.txt"), "utf8"), "le texte");
    assert.equal(existsSync(join(d, "compte-rendu")), false);
  });
});
