import { describe, expect, it } from "vitest";
import { rangerDansEspace } from "../../src/espaces/rangement";
import { FsMemoire } from "./fs-memoire";

const QUAND = new Date(2024, 4, 1, 9, 30, 0);
const TS = "20240501-093000";
const T = "Espaces/u-1";

function donneesExistantes(): FsMemoire {
  return new FsMemoire()
    .fichier("donnees", "etat.json", '{"version":2}')
    .fichier("donnees", "synchro.json", '{"compteId":"u-1"}')
    .fichier("local", "Enregistrements/ap_1.mp4", "vidéo 1")
    .fichier("local", "Enregistrements/ap_2.partiel.mp4", "en cours")
    .fichier("local", "Enregistrements/Non rattachés/ap_3.mp4", "vidéo 3");
}

describe("arranging existing data into a space", () => {
  it("backs up, moves everything into the space and keeps nothing at the roots", async () => {
    const fs = donneesExistantes();
    await rangerDansEspace(fs, T, QUAND);
    const sauvegarde = `Espaces/Sauvegardes/avant-espaces-${TS}`;
    expect(fs.photo("donnees")).toEqual({
      Espaces: "/",
      "Espaces/Sauvegardes": "/",
      [sauvegarde]: "/",
      [`${sauvegarde}/etat.json`]: '{"version":2}',
      [`${sauvegarde}/synchro.json`]: '{"compteId":"u-1"}',
      [`${sauvegarde}/enregistrements.txt`]: "/ap_1.mp4\t8\n/Non rattachés/ap_3.mp4\t8\n",
      [T]: "/",
      [`${T}/etat.json`]: '{"version":2}',
      [`${T}/synchro.json`]: '{"compteId":"u-1"}',
    });
    expect(fs.photo("local")).toEqual({
      Espaces: "/",
      [T]: "/",
      [`${T}/Enregistrements`]: "/",
      [`${T}/Enregistrements/ap_1.mp4`]: "vidéo 1",
      [`${T}/Enregistrements/ap_2.partiel.mp4`]: "en cours",
      [`${T}/Enregistrements/Non rattachés`]: "/",
      [`${T}/Enregistrements/Non rattachés/ap_3.mp4`]: "vidéo 3",
    });
  });

  it("merges into a space that already holds data, renaming what arrives on a taken name", async () => {
    const fs = donneesExistantes()
      .fichier("donnees", `${T}/synchro.json`, "déjà là")
      .fichier("local", `${T}/Enregistrements/ap_1.mp4`, "autre vidéo")
      .fichier("local", `${T}/Enregistrements/ap_9.mp4`, "vidéo 9");
    await rangerDansEspace(fs, T, QUAND);
    const d = fs.photo("donnees");
    expect(d[`${T}/synchro.json`]).toBe("déjà là");
    expect(d[`${T}/synchro-avant-espaces-${TS}.json`]).toBe('{"compteId":"u-1"}');
    const l = fs.photo("local");
    expect(l[`${T}/Enregistrements/ap_1.mp4`]).toBe("autre vidéo");
    expect(l[`${T}/Enregistrements/ap_1-avant-espaces-${TS}.mp4`]).toBe("vidéo 1");
    expect(l[`${T}/Enregistrements/ap_9.mp4`]).toBe("vidéo 9");
    expect(l["Enregistrements"]).toBeUndefined();
  });

  it("checks the state document where it landed, even under a new name", async () => {
    const fs = donneesExistantes().fichier("donnees", `${T}/etat.json`, "{}");
    await rangerDansEspace(fs, T, QUAND);
    expect(fs.photo("donnees")[`${T}/etat-avant-espaces-${TS}.json`]).toBe('{"version":2}');
  });

  it("puts everything back when the check fails", async () => {
    const fs = donneesExistantes();
    const avantD = fs.photo("donnees");
    const avantL = fs.photo("local");
    // A recording lost on the way: the count after the moves is short.
    fs.avant = (op, racine, chemin) => {
      if (op === "lister" && racine === "local" && chemin === `${T}/Enregistrements/Non rattachés`) {
        fs.avant = () => {};
        fs.arbres.local.delete(`${T}/Enregistrements/Non rattachés/ap_3.mp4`);
      }
    };
    await expect(rangerDansEspace(fs, T, QUAND)).rejects.toThrow(
      "Contrôle du rangement en échec : les données sont restées à leur place.",
    );
    const apresL = fs.photo("local");
    for (const [k, v] of Object.entries(avantL))
      if (k !== "Enregistrements/Non rattachés/ap_3.mp4") expect(apresL[k], k).toBe(v);
    const apresD = fs.photo("donnees");
    for (const [k, v] of Object.entries(avantD)) expect(apresD[k], k).toBe(v);
    expect(apresD[`${T}/etat.json`]).toBeUndefined();
  });

  it("puts everything back when a move fails midway", async () => {
    const fs = donneesExistantes();
    const avantD = fs.photo("donnees");
    const avantL = fs.photo("local");
    fs.avant = (op, racine) => {
      if (op === "deplacer" && racine === "local") throw new Error("No space left on device");
    };
    await expect(rangerDansEspace(fs, T, QUAND)).rejects.toThrow("Contrôle du rangement en échec");
    fs.avant = () => {};
    const apresD = fs.photo("donnees");
    for (const [k, v] of Object.entries(avantD)) expect(apresD[k], k).toBe(v);
    expect(fs.photo("local")).toEqual({ ...avantL, Espaces: "/", [T]: "/" });
  });

  it("stops before moving anything when the backup fails", async () => {
    const fs = donneesExistantes();
    fs.avant = (op) => {
      if (op === "copier") throw new Error("Disk quota exceeded");
    };
    await expect(rangerDansEspace(fs, T, QUAND)).rejects.toThrow("Sauvegarde impossible : Disk quota exceeded");
    expect(fs.journal.some((l) => l.startsWith("deplacer"))).toBe(false);
  });

  it("says when the space folder cannot be made", async () => {
    const fs = donneesExistantes();
    fs.avant = (op) => {
      if (op === "creer") throw new Error("Read-only file system");
    };
    await expect(rangerDansEspace(fs, T, QUAND)).rejects.toThrow(
      "Dossier de l'espace impossible à créer : Read-only file system",
    );
  });
});
