// The Debian package: its contents, its .desktop entry and link handler, and the program it
// installs, launched as its .desktop entry says.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { racine } from "./webdriver.mjs";

describe("Debian package", () => {
  const sortie = mkdtempSync(join(tmpdir(), "kv-paquet-"));
  const deb = execFileSync("bash", [join(racine, "scripts/package")], {
    env: { ...process.env, KV_PAQUET_BINAIRE: process.env.KV_BINAIRE, KV_PAQUET_SORTIE: sortie, KV_PAQUET_RAPIDE: "1" },
  })
    .toString()
    .trim()
    .split("\n")
    .pop();
  const arbre = join(sortie, "arbre");
  execFileSync("dpkg-deb", ["-x", deb, arbre]);

  it("declares its dependencies and installs the program, icon, entry and link handler", () => {
    const infos = execFileSync("dpkg-deb", ["--field", deb, "Package", "Version", "Depends"]).toString();
    assert.match(infos, /Package: kestrava/);
    assert.match(infos, /Version: 0\.6\.21/);
    assert.match(infos, /libwebkit2gtk-4\.1-0/);
    assert.ok(statSync(join(arbre, "usr/lib/kestrava/kestrava")).mode & 0o111);
    assert.ok(existsSync(join(arbre, "usr/share/icons/hicolor/scalable/apps/kestrava.svg")));
    const entree = join(arbre, "usr/share/applications/io.kestrava.windows.desktop");
    execFileSync("desktop-file-validate", [entree]);
    assert.match(readFileSync(entree, "utf8"), /^MimeType=x-scheme-handler\/kestrava2;$/m);
  });

  it("starts from its .desktop entry", () => {
    const entree = readFileSync(join(arbre, "usr/share/applications/io.kestrava.windows.desktop"), "utf8");
    const exec = entree.match(/^Exec=(\S+)/m)[1];
    const programme = join(arbre, exec);
    const capture = join(sortie, "capture.png");
    const r = spawnSync(programme, ["--capture", capture], {
      timeout: 60000,
      env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" },
    });
    assert.equal(r.status, 0, r.stderr?.toString());
    assert.ok(statSync(capture).size > 1000);
  });
});
