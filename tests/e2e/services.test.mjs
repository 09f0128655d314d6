// Host services on the real application: single instance and deep links, the URL opener and link
// rerouting, native dialogs, crash and start-up reports (a running copy that does not answer
// included).
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as attendre } from "node:timers/promises";
import { after, before, describe, it } from "node:test";
import { lancer, racine } from "./webdriver.mjs";

const binaire = process.env.KV_BINAIRE;
const journal = process.env.KV_OUVREUR_JOURNAL;
const ouvertures = () => (existsSync(journal) ? readFileSync(journal, "utf8").split("\n").filter(Boolean) : []);

// Copies of this binary running with this test's runtime folder.
function copiesEnCours() {
  const copies = [];
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== binaire) continue;
      const env = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (env.includes(`XDG_RUNTIME_DIR=${process.env.XDG_RUNTIME_DIR}`)) copies.push(pid);
    } catch {}
  }
  return copies;
}

async function attendreOuverture(url) {
  for (let i = 0; i < 100; i++) {
    if (ouvertures().includes(url)) return;
    await attendre(50);
  }
  assert.fail(`${url} n'a pas été ouvert : ${JSON.stringify(ouvertures())}`);
}

describe("with the application running", () => {
  let s;
  before(async () => {
    s = await lancer();
    await s.executer(`window.__liens = []; window.__kv.ecouter("lien-profond", (e) => window.__liens.push(e.charge));`);
  });
  after(async () => s && (await s.fermer()));

  it("a second launch hands over its link and starts no second process", async () => {
    const r = spawnSync(binaire, ["kestrava2://auth-callback?code=abc"], { timeout: 20000 });
    assert.equal(r.status, 0);
    const liens = await s.attendreQue(`return window.__liens.length ? window.__liens : null;`);
    assert.deepEqual(liens, ["kestrava2://auth-callback?code=abc"]);
    const r2 = spawnSync(binaire, [], { timeout: 20000 });
    assert.equal(r2.status, 0);
    assert.equal(copiesEnCours().length, 1);
  });

  it("routes external links to the system opener; the window stays on the application", async () => {
    const avant = await s.requete("GET", "/url");
    await s.executer(`
      for (const [id, href, cible] of [["a1", "https://exemple.fr/nouvelle", "_blank"], ["a2", "mailto:contact@exemple.fr", ""], ["a3", "https://exemple.fr/meme", ""]]) {
        const a = document.createElement("a"); a.id = id; a.href = href; if (cible) a.target = cible;
        a.textContent = id; document.body.append(a);
      }`);
    for (const id of ["a1", "a3"]) {
      const el = await s.requete("POST", "/element", { using: "css selector", value: `#${id}` });
      await s.requete("POST", `/element/${Object.values(el)[0]}/click`, {});
    }
    await attendreOuverture("https://exemple.fr/nouvelle");
    await attendreOuverture("https://exemple.fr/meme");
    assert.equal(await s.requete("GET", "/url"), avant);
    const r = await s.executer(`return await window.__kv.service?.("ouvrir_url", { url: "file:///etc/passwd" });`);
    assert.ok(!ouvertures().some((u) => u.startsWith("file:")));
    void r;
  });

  it("opens nothing the user did not click: script clicks and new windows are refused", async () => {
    const avant = await s.requete("GET", "/url");
    await s.executer(`
      const l1 = document.createElement("a"); l1.href = "https://exemple.fr/synthetique"; document.body.append(l1); l1.click();
      const l2 = document.createElement("a"); l2.href = "https://exemple.fr/synthetique-blank"; l2.target = "_blank"; document.body.append(l2); l2.click();
      window.open("https://exemple.fr/fenetre");
      const l3 = document.createElement("a"); l3.id = "apres"; l3.href = "https://exemple.fr/apres"; l3.textContent = "apres"; document.body.append(l3);`);
    // A real click afterwards: once it is opened, the earlier requests had their turn.
    await attendre(500);
    const el = await s.requete("POST", "/element", { using: "css selector", value: "#apres" });
    await s.requete("POST", `/element/${Object.values(el)[0]}/click`, {});
    await attendreOuverture("https://exemple.fr/apres");
    for (const u of ["https://exemple.fr/synthetique", "https://exemple.fr/synthetique-blank", "https://exemple.fr/fenetre"])
      assert.ok(!ouvertures().includes(u), u);
    assert.equal(await s.requete("GET", "/url"), avant);
  });

  it("refuses the opener to a window that may not use it, and other schemes", async () => {
    const r = await s.executer(
      `return await window.webkit.messageHandlers.kv.postMessage({ cle: window.__KV_HOTE.cle, type: "service", nom: "ouvrir_url", args: JSON.stringify({ url: "file:///etc/passwd" }) });`,
    );
    assert.match(r.erreur, /Adresse refusée/);
  });

  it("shows alert() as a native message box", async () => {
    const avant = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kestrava$"]).toString().trim().split("\n");
    await s.executer(
      `setTimeout(() => { alert("Bonjour depuis la page"); window.__alerteFermee = true; }, 0); return true;`,
    );
    let fenetres = avant;
    for (let i = 0; i < 100 && fenetres.length <= avant.length; i++) {
      await attendre(50);
      fenetres = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kestrava$"]).toString().trim().split("\n");
    }
    assert.equal(fenetres.length, avant.length + 1);
    const boite = fenetres.find((f) => !avant.includes(f));
    // No window manager under Xvfb: give the box the keyboard directly, then answer it.
    execFileSync("xdotool", ["windowfocus", "--sync", boite, "key", "Return"]);
    assert.equal(await s.attendreQue(`return window.__alerteFermee === true;`), true);
  });
});

describe("reports", () => {
  const rapport = `${process.env.XDG_CACHE_HOME}/io.kestrava.windows/Kestrava-erreur.txt`;
  const cli = binaire.replace(/kestrava$/, "kestrava-cli");

  it("a crash leaves one report, replaced by the next one", () => {
    rmSync(rapport, { force: true });
    spawnSync(cli, ["commande", "test_panique", '{"genre":"exception"}'], {
      env: { ...process.env, ASAN_OPTIONS: "handle_abort=0" },
    });
    assert.equal(readFileSync(rapport, "utf8"), "\npanique : std::runtime_error :\néchec simulé du fil\n");
    spawnSync(cli, ["commande", "test_panique", '{"genre":"signal"}'], {
      env: { ...process.env, ASAN_OPTIONS: "handle_segv=0" },
    });
    assert.equal(readFileSync(rapport, "utf8"), "\npanique : signal SIGSEGV (accès mémoire invalide)\n");
  });

  it("a failed start says why and exits with code 1", async () => {
    // The copy driven above must be gone, or this launch would just hand over to it.
    for (let i = 0; i < 100 && copiesEnCours().length; i++) await attendre(50);
    for (const pid of copiesEnCours()) process.kill(Number(pid), "SIGKILL");
    rmSync(rapport, { force: true });
    const env = { ...process.env };
    delete env.DISPLAY;
    const r = spawnSync(binaire, [], { env });
    assert.equal(r.status, 1);
    assert.match(readFileSync(rapport, "utf8"), /^Kestrava n'a pas pu démarrer : /);
  });

  it("a running copy that does not answer stops the new launch, which says why", async () => {
    for (const pid of copiesEnCours()) process.kill(Number(pid), "SIGKILL");
    rmSync(rapport, { force: true });
    // A hung copy: it holds the instance lock and listens, but never answers.
    const dossier = `${process.env.XDG_RUNTIME_DIR}/io.kestrava.windows`;
    mkdirSync(dossier, { recursive: true, mode: 0o700 });
    rmSync(`${dossier}/instance.sock`, { force: true });
    const muette = createServer(() => {});
    await new Promise((ok) => muette.listen(`${dossier}/instance.sock`, ok));
    // "-o": the lock stays with flock itself, not with the sleep it starts; the group is ended after.
    const verrou = spawn("flock", ["-o", `${dossier}/instance.lock`, "sleep", "600"], {
      stdio: "ignore",
      detached: true,
    });
    try {
      while (spawnSync("flock", ["-n", `${dossier}/instance.lock`, "true"]).status === 0) await attendre(20);
      const r = await new Promise((ok) => {
        const p = spawn(binaire, [], { stdio: ["ignore", "ignore", "pipe"] });
        let erreur = "";
        p.stderr.on("data", (d) => (erreur += d));
        const limite = setTimeout(() => p.kill("SIGKILL"), 30000);
        p.on("exit", (code) => {
          clearTimeout(limite);
          ok({ code, erreur });
        });
      });
      const message = /^Kestrava n'a pas pu démarrer : une copie déjà lancée ne répond pas/;
      assert.equal(r.code, 1);
      assert.match(r.erreur, message);
      assert.match(readFileSync(rapport, "utf8"), message);
      assert.equal(copiesEnCours().length, 0);
    } finally {
      process.kill(-verrou.pid, "SIGKILL");
      muette.close();
      // The next launch must find the lock free.
      for (let i = 0; i < 250 && spawnSync("flock", ["-n", `${dossier}/instance.lock`, "true"]).status !== 0; i++)
        await attendre(20);
    }
  });
});
void racine;
