// The self-updater on the real application: a signed update is accepted and installed by atomic
// replacement; a tampered one, one signed by another key and one whose signed version is not the
// announced newer one are refused.
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { commentaireVersion, nouvelleCle, signer } from "./minisign.mjs";
import { lancer } from "./webdriver.mjs";

describe("self-updater", () => {
  const cle = nouvelleCle();
  const autre = nouvelleCle();
  const paquet = Buffer.from("#!/bin/sh\necho 'Kestrava 0.7.0'\n");
  let manifeste = null;
  let corps = paquet;
  let serveur, s, installe;

  before(async () => {
    serveur = createServer((req, rep) => {
      if (req.url === "/latest.json") {
        if (!manifeste) return rep.writeHead(404).end();
        rep.setHeader("content-type", "application/json");
        return rep.end(JSON.stringify(manifeste));
      }
      if (req.url === "/kestrava-0.7.0") return rep.end(corps);
      rep.writeHead(404).end();
    });
    await new Promise((ok) => serveur.listen(0, "127.0.0.1", ok));
    const base = `http://127.0.0.1:${serveur.address().port}`;
    // The program runs from a folder of its own, which the update replaces.
    const dossier = mkdtempSync(join(tmpdir(), "kv-maj-"));
    installe = join(dossier, "kestrava");
    copyFileSync(process.env.KV_BINAIRE, installe);
    s = await lancer({ binaire: installe, env: { KV_MAJ_URL: `${base}/latest.json`, KV_MAJ_CLE: cle.cle } });
    manifeste = (signature, version = "0.7.0") => ({
      version,
      notes: "Nouveautés",
      plateformes: { "linux-x86_64": { url: `${base}/kestrava-0.7.0`, signature } },
    });
  });
  after(async () => {
    await s?.fermer();
    serveur?.close();
  });

  const service = (nom) => s.executer(`return await window.__kv.service(${JSON.stringify(nom)});`);

  it("finds nothing when no manifest is published", async () => {
    const m = manifeste;
    manifeste = null;
    assert.deepEqual((await service("maj_verifier")).ok, { disponible: false });
    manifeste = m;
  });

  it("refuses a package signed by another key", async () => {
    const fabrique = manifeste;
    manifeste = fabrique(signer(paquet, autre, commentaireVersion("0.7.0")));
    assert.equal((await service("maj_verifier")).ok.disponible, true);
    assert.match((await service("maj_telecharger")).erreur, /signature n'est pas valide/);
    manifeste = fabrique;
  });

  it("refuses a tampered package", async () => {
    const fabrique = manifeste;
    manifeste = fabrique(signer(paquet, cle, commentaireVersion("0.7.0")));
    corps = Buffer.concat([paquet, Buffer.from("# ajouté\n")]);
    await service("maj_verifier");
    assert.match((await service("maj_telecharger")).erreur, /signature n'est pas valide/);
    assert.match((await service("maj_installer")).erreur, /Aucune mise à jour prête/);
    corps = paquet;
    manifeste = fabrique;
  });

  it("refuses a signed package whose signed version is not the announced newer one", async () => {
    const fabrique = manifeste;
    const avant = readFileSync(installe);
    const cas = [
      // An old program, correctly signed, announced as a newer version.
      { commentaire: commentaireVersion("0.6.0"), annoncee: "9.9.9" },
      { commentaire: commentaireVersion("9.9.9"), annoncee: "0.7.0" },
      { commentaire: "timestamp:1765700000\tfile:kestrava", annoncee: "0.7.0" },
    ];
    try {
      for (const { commentaire, annoncee } of cas) {
        manifeste = fabrique(signer(paquet, cle, commentaire), annoncee);
        assert.match((await service("maj_verifier")).erreur, /version signée ne correspond pas/, commentaire);
        assert.match((await service("maj_telecharger")).erreur, /Aucune mise à jour à télécharger/, commentaire);
      }
      // Announced and signed alike, but not newer than the running version: nothing is offered.
      manifeste = fabrique(signer(paquet, cle, commentaireVersion("0.6.0")), "0.6.0");
      assert.deepEqual((await service("maj_verifier")).ok, { disponible: false });
      assert.match((await service("maj_installer")).erreur, /Aucune mise à jour prête/);
      assert.deepEqual(readFileSync(installe), avant);
    } finally {
      manifeste = fabrique;
    }
  });

  it("accepts a signed package and installs it by replacing the program", async () => {
    manifeste = manifeste(signer(paquet, cle, commentaireVersion("0.7.0")));
    const v = (await service("maj_verifier")).ok;
    assert.deepEqual([v.disponible, v.version, v.installable], [true, "0.7.0", true]);
    assert.deepEqual((await service("maj_telecharger")).ok, { pret: true, version: "0.7.0" });
    assert.deepEqual((await service("maj_installer")).ok, { installe: true });
    assert.deepEqual(readFileSync(installe), paquet);
  });
});
