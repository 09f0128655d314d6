import { constants, deflateRawSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { extraire } from "../../src/import";
import { ErreurInflate, inflerBrut } from "../../src/import/inflate";
import { ErreurZip, LecteurZip, MEMBRE_OCTETS_MAX } from "../../src/import/zip";
import { bombe, zip } from "./fabriques";

function pseudoAleatoire(n: number, graine = 7): Uint8Array {
  const o = Buffer.alloc(n);
  for (let i = 0; i < n; i++) {
    graine = (graine * 1103515245 + 12345) & 0x7fffffff;
    o[i] = graine >> 16;
  }
  return o;
}
const phrases = Buffer.from(
  Array.from({ length: 4000 }, (_, i) => `Ligne ${i % 97} : le prospect demande le prix, délai ${i % 13} jours. `).join(""),
);

describe("inflerBrut", () => {
  it.each([
    ["stored blocks", phrases, 0],
    ["fixed codes", Buffer.from("abcabcabcabc"), 9],
    ["dynamic codes on text", phrases, 9],
    ["dynamic codes on noise", pseudoAleatoire(200_000), 6],
    ["long runs", Buffer.alloc(300_000, 65), 9],
    ["an empty member", Buffer.alloc(0), 6],
  ])("gives back what zlib compressed: %s", (_, donnees, level) => {
    const compresse = new Uint8Array(
      deflateRawSync(donnees, { level, strategy: level === 9 && donnees.length < 20 ? constants.Z_FIXED : undefined }),
    );
    expect(Buffer.from(inflerBrut(compresse, donnees.length)).equals(donnees)).toBe(true);
  });

  it("stops a zip bomb at the declared size, long before the end of its input", () => {
    const b = bombe(64); // 64 MiB of zeros in about 64 KiB
    const limite = 1 << 20;
    let erreur: unknown;
    try {
      inflerBrut(b, limite);
    } catch (e) {
      erreur = e;
    }
    expect(erreur).toBeInstanceOf(ErreurInflate);
    // At most one MiB worth of input (a sixty-fourth) was decoded, not the whole bomb.
    expect((erreur as ErreurInflate).lus).toBeLessThan(b.length / 32);
  });

  it.each([
    ["a truncated stream", new Uint8Array(deflateRawSync(phrases)).subarray(0, 500), phrases.length],
    ["an output shorter than declared", new Uint8Array(deflateRawSync(phrases)), phrases.length + 1],
    ["an output longer than declared", new Uint8Array(deflateRawSync(phrases)), phrases.length - 1],
    ["an invalid block type", new Uint8Array([0x07, 0x00]), 1],
    ["a distance before the start", new Uint8Array([0x63, 0x00, 0x02, 0x00]), 10],
    ["a stored block with a bad length check", new Uint8Array([0x01, 0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5]), 5],
  ])("refuses %s", (_, entree, taille) => {
    expect(() => inflerBrut(entree, taille)).toThrow(ErreurInflate);
  });
});

describe("LecteurZip", () => {
  const valide = () =>
    zip([
      { nom: "a.xml", donnees: "<a>bonjour</a>" },
      { nom: "été/b.txt", donnees: "brut", brut: true },
    ]);

  it("lists members in directory order and reads stored and deflated ones", () => {
    const z = new LecteurZip(valide());
    expect(z.membres.map((m) => m.nom)).toEqual(["a.xml", "été/b.txt"]);
    expect(new TextDecoder().decode(z.lire("a.xml")!)).toBe("<a>bonjour</a>");
    expect(new TextDecoder().decode(z.lire("été/b.txt")!)).toBe("brut");
    expect(z.lire("absent.xml")).toBeNull();
  });

  // Each corruption points an offset or a size outside the file, or breaks a signature.
  const corrompu = (f: (v: DataView, z: Uint8Array) => void) => {
    const z = valide();
    f(new DataView(z.buffer), z);
    return z;
  };
  const fin = (z: Uint8Array) => z.length - 22;
  it.each([
    ["no end record", (v: DataView, z: Uint8Array) => v.setUint32(fin(z), 0)],
    ["a directory past its end", (v: DataView, z: Uint8Array) => v.setUint32(fin(z) + 16, z.length)],
    ["a directory larger than the file", (v: DataView, z: Uint8Array) => v.setUint32(fin(z) + 12, 0xfffffff0)],
    ["more entries than the directory holds", (v: DataView, z: Uint8Array) => v.setUint16(fin(z) + 10, 3)],
    [
      "a name running past the directory",
      (v: DataView, z: Uint8Array) => v.setUint16(v.getUint32(fin(z) + 16, true) + 28, 60000),
    ],
  ])("refuses a directory with %s", (_, f) => {
    expect(() => new LecteurZip(corrompu(f))).toThrow(ErreurZip);
  });

  const premiere = (v: DataView, z: Uint8Array) => v.getUint32(fin(z) + 16, true); // first central entry
  it.each([
    ["a local header past the end", (v: DataView, z: Uint8Array) => v.setUint32(premiere(v, z) + 42, z.length - 10)],
    ["a broken local signature", (v: DataView) => v.setUint32(0, 0x04034b51, true)],
    ["compressed data past the end", (v: DataView, z: Uint8Array) => v.setUint32(premiere(v, z) + 20, z.length)],
    ["an unknown method", (v: DataView, z: Uint8Array) => v.setUint16(premiere(v, z) + 10, 12, true)],
  ])("refuses a member with %s", (_, f) => {
    const z = new LecteurZip(corrompu(f));
    expect(() => z.lire("a.xml")).toThrow(ErreurZip);
  });

  it("refuses a member declared over 200 MiB without inflating it", () => {
    const z = new LecteurZip(zip([{ nom: "m.xml", donnees: "<a/>", tailleAnnoncee: MEMBRE_OCTETS_MAX + 1 }]));
    expect(() => z.lire("m.xml")).toThrow("membre trop grand");
  });

  it("refuses members that together would inflate more than one member may", () => {
    const z = new LecteurZip(
      zip([
        { nom: "a", donnees: new Uint8Array(300_000) },
        { nom: "b", donnees: new Uint8Array(300_000) },
      ]),
      500_000,
    );
    expect(z.lire("a")!.length).toBe(300_000);
    expect(() => z.lire("b")).toThrow("membre trop grand");
  });

  it("turns a zip bomb inside a Word file into the unreadable-file message", async () => {
    const z = zip([{ nom: "word/document.xml", donnees: "", compresse: bombe(64), tailleAnnoncee: 4096 }]);
    expect(await extraire(z, "bombe.docx")).toEqual({
      texte: "",
      erreur: "Ce fichier Word est illisible. Enregistrez-le à nouveau depuis Word, ou collez le texte.",
    });
  });
});
