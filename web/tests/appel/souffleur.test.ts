// The prompter's side of the call: each of its actions carried out on the lifecycle, and the plain
// inputs its state is built from.
import { describe, expect, it, vi } from "vitest";
import { actionsSouffleur, entreeSouffleur, type EnvironnementSouffleur } from "../../src/appel/souffleur";
import { etat } from "../../src/etat/store";
import { banc, CATALOGUE } from "./banc";

function env(e: Partial<EnvironnementSouffleur> = {}): EnvironnementSouffleur {
  return {
    etat: () => etat.value,
    langue: () => "fr",
    catalogue: () => CATALOGUE,
    connecte: () => true,
    flottant: () => false,
    enregistre: () => false,
    enregistrementAbsent: () => null,
    visibleDansPartage: () => false,
    toucheAlt: () => false,
    score: () => null,
    ...e,
  };
}

describe("prompter actions", () => {
  it("each action acts on the call", async () => {
    const b = banc({ etat: { contacts: [{ id: "ct_1", prenom: "Claire" }] } });
    const murmur = vi.fn();
    const changerModeAide = vi.fn();
    const a = actionsSouffleur(b.cycle, () => "fr", { murmur, changerModeAide });
    await b.cycle.demarrer({ type: "decouverte", contactId: "ct_1" });
    await b.horloge.avancer(2000);
    a.marquerMoment();
    a.ajouterNote("Rappeler le DAF");
    a.pause();
    expect(b.cycle.etat.value).toBe("pause");
    a.reprendre();
    expect(b.cycle.etat.value).toBe("enCours");
    const aide = await a.demander("questions", "");
    a.voter(aide!.id, false);
    expect(b.cycle.aides.value[0].utile).toBe(false);
    b.cycle.erreur.value = "Oups";
    a.effacerErreur();
    expect(b.cycle.erreur.value).toBeNull();
    a.murmur("Que répondre ?");
    expect(murmur).toHaveBeenCalledWith(
      expect.objectContaining({
        texte: "Que répondre ?",
        tMs: 2000,
        titre: "Appel avec Claire",
        appelId: b.cycle.appelId.value,
      }),
    );
    a.basculerGuidage();
    expect(changerModeAide).toHaveBeenCalledWith("discret");
    await a.oubliTerminer();
    expect(b.cycle.etat.value).toBe("termine");
    expect(b.record()).toMatchObject({ momentsMarques: [{ tMs: 2000 }], notes: [{ texte: "Rappeler le DAF" }] });
    a.fermerFin();
    expect(b.cycle.etat.value).toBe("inactif");
  });

  it("accepting a proposal writes the contact's field; dismissing one never proposes it again", async () => {
    const b = banc({
      etat: { contacts: [{ id: "ct_1", prenom: "Claire", champs: { budget: "" } }] },
      moteur: {
        detecterQualification: (t) =>
          String(t).includes("DG")
            ? [{ champ: "decideur", valeur: "Son DG signe" }]
            : String(t).includes("k€")
              ? [{ champ: "budget", valeur: "Environ 20 k€", extrait: "environ 20 k€" }]
              : [],
      },
    });
    const a = actionsSouffleur(b.cycle, () => "fr");
    await b.cycle.demarrer({ type: "decouverte", contactId: "ct_1" });
    b.dire("prospect", "On a prévu environ 20 k€", 0, 1000);
    b.dire("prospect", "Mais c'est mon DG qui signe", 5000, 6000);
    await b.horloge.avancer(0);
    expect(b.cycle.propositions.value.map((p) => [p.id, p.champ, p.valeur])).toEqual([
      ["q1", "budget", "Environ 20 k€"],
      ["q2", "decideur", "Son DG signe"],
    ]);
    a.accepterQualification("q1");
    a.ignorerQualification("q2");
    expect(etat.value.contacts[0].champs).toEqual({ budget: "Environ 20 k€" });
    b.dire("prospect", "Je répète, mon DG décide", 9000, 10000);
    await b.horloge.avancer(0);
    expect(b.cycle.propositions.value).toEqual([]);
  });
});

describe("prompter inputs", () => {
  it("gathers the call's state as plain data", async () => {
    const b = banc({ etat: { contacts: [{ id: "ct_1", prenom: "Claire" }] } });
    expect(entreeSouffleur(b.cycle, env())).toMatchObject({ etat: "inactif", appel: null, fin: null, notices: [] });
    await b.cycle.demarrer({
      type: "decouverte",
      contactId: "ct_1",
      brief: { objectifMesurable: "Un RDV", pointsCles: ["a"] },
    });
    await b.horloge.avancer(3000);
    b.dire("prospect", "Bonjour", 0, 900);
    const e = entreeSouffleur(b.cycle, env());
    expect(e).toMatchObject({
      langue: "fr",
      etat: "enCours",
      transcription: "ouvert",
      chrono: 3,
      tMs: 3000,
      appel: { id: b.cycle.appelId.value, brief: { objectifMesurable: "Un RDV", pointsCles: ["a"] } },
      contact: { id: "ct_1" },
      categories: [{ id: "prix", label: "Prix" }],
      transcript: [{ texte: "Bonjour" }],
      modeAide: "guide",
      simule: false,
      oubli: null,
      reunion: false,
      differe: false,
    });
    expect(JSON.parse(JSON.stringify(e))).toEqual(expect.objectContaining({ etat: "enCours" }));
    await b.cycle.terminer();
    expect(entreeSouffleur(b.cycle, env({ score: () => 72 })).fin).toMatchObject({
      appelId: b.cycle.appelId.value,
      secondes: 3,
      score: 72,
    });
  });
});
