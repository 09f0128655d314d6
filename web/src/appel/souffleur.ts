// The live call as the prompter sees it: the plain inputs its state is built from, and what each
// of its actions does on the call. The prompter's builder and dispatcher take these as they are.
import type { Appel, Contact, Etat, Interaction } from "../etat/types";
import type { Langue } from "../i18n";
import type { CycleAppel, Tache } from "./cycle";
import { creneau } from "./coaching";
import { remplir, TEXTES } from "./textes";

/** What the main window's screens and features do for the prompter's actions they own. */
export interface Ecrans {
  voirAnalyse(appelId: string | null): void;
  fermerFin(): void;
  ouvrirApp(): void;
  ouvrirPage(): void;
  masquer(): void;
  preparer(): void;
  /** Asks the Murmur assistant in call mode. */
  murmur(demande: { texte: string; tMs: number; appelId: string | null; transcript: unknown[]; titre: string }): void;
  murmurDecider(elementId: string, valider: boolean): void;
  /** Saves the prompter's help mode. */
  changerModeAide(mode: "guide" | "discret"): void;
}

const rien = () => {};
export const ecransInactifs: Ecrans = {
  voirAnalyse: rien,
  fermerFin: rien,
  ouvrirApp: rien,
  ouvrirPage: rien,
  masquer: rien,
  preparer: rien,
  murmur: rien,
  murmurDecider: rien,
  changerModeAide: rien,
};

/** Each prompter action carried out on the call (or handed to the screens that own it). */
export function actionsSouffleur(c: CycleAppel, langue: () => Langue, ecrans: Partial<Ecrans> = {}) {
  const e: Ecrans = { ...ecransInactifs, ...ecrans };
  const etat = { survolFin: false };
  return {
    demander: (tache: Tache, texte: string) => c.demander(tache, texte),
    pause: () => c.pause(),
    reprendre: () => c.reprendre(),
    terminer: () => c.terminer(),
    marquerMoment: () => c.marquerMoment(),
    ajouterNote: (texte: string) => c.ajouterNote(texte),
    ignorerDetection: () => c.ignorerDetection(),
    effacerErreur: () => {
      c.erreur.value = null;
    },
    voter: (aideId: string, utile: boolean) => c.voter(aideId, utile),
    accepterQualification: (id: string) => c.accepterProposition(id),
    ignorerQualification: (id: string) => c.ignorerProposition(id),
    murmur: (texte: string) => {
      const l = langue();
      const prenom = c.prenomContact();
      e.murmur({
        texte,
        tMs: c.tMs(),
        appelId: c.appelId.value,
        transcript: [...c.transcript.segments],
        titre: prenom ? remplir(TEXTES.appelAvec[l], prenom) : TEXTES.pendantAppel[l],
      });
    },
    murmurDecider: (elementId: string, valider: boolean) => e.murmurDecider(elementId, valider),
    survolFin: (actif: boolean) => {
      etat.survolFin = actif;
    },
    voirAnalyse: () => e.voirAnalyse(c.appelId.value),
    fermerFin: () => {
      c.reinitialiser();
      e.fermerFin();
    },
    ouvrirApp: () => e.ouvrirApp(),
    ouvrirPage: () => e.ouvrirPage(),
    masquer: () => e.masquer(),
    preparer: () => e.preparer(),
    oubliContinuer: () => c.continuerOubli(),
    oubliTerminer: () => c.terminer(),
    basculerGuidage: () => e.changerModeAide(c.modeAide() === "guide" ? "discret" : "guide"),
    /** The pointer is over the end panel (the panel stays while it is). */
    get survolFinActif() {
      return etat.survolFin;
    },
  };
}

export type ActionsAppel = ReturnType<typeof actionsSouffleur>;

/** What the call does not know itself; every member has a default. */
export interface EnvironnementSouffleur {
  etat: () => Etat;
  langue: () => Langue;
  catalogue: () => Record<string, unknown> | null;
  connecte: () => boolean;
  flottant: () => boolean;
  enregistre: () => boolean;
  enregistrementAbsent: () => string | null;
  visibleDansPartage: () => boolean;
  toucheAlt: () => boolean;
  score: (appelId: string) => number | null;
}

function liste(cat: Record<string, unknown> | null, nom: string): { id: string; label: string }[] {
  const v = cat?.[nom];
  return Array.isArray(v)
    ? v
        .filter((x) => x && typeof x.id === "string")
        .map((x) => ({ id: x.id as string, label: typeof x.label === "string" ? x.label : x.id }))
    : [];
}

/** The call flow as the prompter shows it, or null without a sales process. */
function deroule(c: CycleAppel, l: Langue) {
  const brutes = c.processAppel?.etapes;
  if (!Array.isArray(brutes) || !brutes.length) return null;
  const etapes = brutes
    .map((x) => (x && typeof x === "object" ? (x as Record<string, unknown>) : {}))
    .filter((x) => typeof x.id === "string")
    .map((x) => ({
      id: x.id as string,
      nom: typeof x.nom === "string" ? x.nom : "",
      objectif: typeof x.objectif === "string" ? x.objectif : undefined,
      questions: Array.isArray(x.questions) ? x.questions.filter((q): q is string => typeof q === "string") : undefined,
      transition: typeof x.transition === "string" ? x.transition : undefined,
    }));
  const cochees = c.suiviAppel.etapesCochees;
  const id = c.suiviAppel.etapeCourante()?.id;
  const courante = typeof id === "string" ? id : null;
  return {
    etapes,
    cochees,
    courante,
    phase: "",
    rappel: c.rappel,
    questionsCochees: [],
    questionProposee: null,
    changementMs: null,
    prochaineEtapeDatee: c.prochaineEtape() !== null,
    creneau: creneau(new Date(), l),
  };
}

/**
 * The inputs of the prompter state, as one plain object (members named as the prompter's builder
 * reads them). Call it on every change of the call's signals.
 */
export function entreeSouffleur(c: CycleAppel, env: EnvironnementSouffleur) {
  const e = env.etat();
  const l = env.langue();
  const id = c.appelId.value;
  const appel: Appel | null = id ? (e.appels.find((a) => a.id === id) ?? null) : null;
  const contact: Contact | null = appel?.contactId ? (e.contacts.find((x) => x.id === appel.contactId) ?? null) : null;
  const brief = appel?.brief && typeof appel.brief === "object" ? (appel.brief as Record<string, unknown>) : null;
  const recap = c.recap.value;
  const infos = c.infosAppel;
  const style = e.reglages.souffleur && typeof e.reglages.souffleur === "object" ? e.reglages.souffleur : {};
  const enCours = c.actif.value;
  const coaching = c.coaching.value;
  return {
    langue: l,
    etat: c.etat.value,
    transcription: c.connexion.value,
    chrono: c.secondes.value,
    tMs: c.tMs(),
    niveaux: c.mesure.niveaux.value,
    appel: appel
      ? {
          id: appel.id,
          objectif: appel.objectif,
          brief: brief
            ? {
                objectifMesurable: typeof brief.objectifMesurable === "string" ? brief.objectifMesurable : undefined,
                pointsCles: Array.isArray(brief.pointsCles)
                  ? brief.pointsCles.filter((x): x is string => typeof x === "string")
                  : undefined,
              }
            : null,
        }
      : null,
    momentsMarques: c.moments.value.map((m) => ({ id: m.id, tMs: m.tMs })),
    notes: c.notes.value,
    contact,
    appels: e.appels,
    interactions: e.interactions as Interaction[],
    etapesPipeline: liste(env.catalogue(), "ETAPES"),
    categories: liste(env.catalogue(), "CATEGORIES_OBJECTION"),
    grille: null,
    transcript: [...c.transcript.segments].sort((a, b) => a.debutMs - b.debutMs),
    aides: c.aides.value,
    carte: c.carteCourante(),
    deroule: deroule(c, l),
    modeAide: c.modeAide(),
    notices: enCours ? [...(coaching.bulle ? [coaching.bulle] : []), ...coaching.rangees] : [],
    bulle: enCours ? coaching.bulle : null,
    propositions: c.propositions.value,
    erreur: c.erreur.value,
    simule: c.demo.value,
    enregistre: env.enregistre(),
    enregistrementAbsent: env.enregistrementAbsent(),
    fin:
      c.etat.value === "termine" && id
        ? {
            appelId: id,
            secondes: c.secondes.value,
            metriques: (recap?.metriques as { dureeSec: number; partVous: number; questionsVous: number } | null) ?? null,
            recap: recap?.points ?? [],
            enCours: recap?.enCours ?? false,
            erreur: recap?.erreur ?? null,
            prochaineEtape: c.prochaineEtape(),
            score: env.score(id),
            objections: recap?.objections ?? [],
          }
        : null,
    style,
    toucheAlt: env.toucheAlt(),
    connecte: env.connecte(),
    flottant: env.flottant(),
    groupes: [],
    murmurEnCours: false,
    oubli: c.alerteOubli.value
      ? {
          motif: c.alerteOubli.value.motif,
          titre: c.alerteOubli.value.titre,
          detail: c.alerteOubli.value.detail,
          compteARebours: c.alerteOubli.value.compteARebours,
        }
      : null,
    reunion: infos.reunion,
    differe: infos.differe,
    rattrapage: c.rattrapageEnCours,
    partVous: infos.differe ? c.mesure.part : null,
    visibleDansPartage: enCours && env.visibleDansPartage(),
  };
}

export type EntreeSouffleurAppel = ReturnType<typeof entreeSouffleur>;
