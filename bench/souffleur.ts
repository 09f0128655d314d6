// Prompter state benchmark: building one state at minute 60 of a call (a 60-minute transcript of
// both sides, 40 help items, objection detections and card, a call flow, coaching notices, a contact
// with a long history). The state is rebuilt up to 8 times a second during a call; goal: under 2 ms.
// Run: cd web && npx vite-node ../bench/souffleur.ts
import { construireEtatSouffleur } from "../web/src/souffleur/construction";
import type { AideEntree, EntreeSouffleur, SegmentEntree } from "../web/src/souffleur/contrat";
import { entreeVide } from "../web/src/souffleur/fixtures";
import type { Appel, Interaction } from "../web/src/etat/types";

const VOCABULAIRE = (
  "bonjour merci budget projet solution équipe facturation client contrat délai livraison prix offre " +
  "besoin outil logiciel intégration réunion semaine prochaine trimestre décision directeur achats " +
  "le la les un une des et ou mais donc pour avec dans sur nous vous ils elle je on est sont avons avez"
).split(" ");

let graine = 7;
function aleatoire(): number {
  graine = (graine * 1103515245 + 12345) & 0x7fffffff;
  return graine / 0x7fffffff;
}
const entre = (a: number, b: number) => a + Math.floor(aleatoire() * (b - a + 1));
const phrase = (n: number) => Array.from({ length: n }, () => VOCABULAIRE[entre(0, VOCABULAIRE.length - 1)]).join(" ") + ".";

const DUREE_MS = 60 * 60 * 1000;
const transcript: SegmentEntree[] = [];
for (let t = 0; t < DUREE_MS;) {
  const locuteur = aleatoire() < 0.5 ? "prospect" : "vous";
  const n = entre(6, 30);
  const texte = Array.from({ length: entre(1, 3) }, () => phrase(Math.ceil(n / 2))).join(" ");
  const duree = n * entre(280, 420);
  transcript.push({
    locuteur,
    texte,
    debutMs: t,
    finMs: t + duree,
    ...(locuteur === "prospect" ? { interlocuteur: entre(1, 2) } : {}),
  });
  t += duree + entre(200, 1500);
}

const TACHES = ["objection", "questions", "recap", "libre"];
// Kept newest first, like the lifecycle keeps them.
const aides: AideEntree[] = Array.from({ length: 40 }, (_, i) => {
  const tache = TACHES[i % 4];
  return {
    id: `ai_${i}`,
    tache,
    tMs: DUREE_MS - i * 80_000,
    statut: "ok" as const,
    resultat:
      tache === "questions"
        ? { questions: [1, 2, 3].map((k) => ({ question: phrase(12), but: "x", quand: "y", pour: `item${k}` })) }
        : { objection: phrase(10), aDire: phrase(30), relance: phrase(12), points: [phrase(10)], reponse: phrase(40) },
  };
});

const appels: Appel[] = Array.from({ length: 300 }, (_, i) => ({
  id: `ap_${i}`,
  contactId: `ct_${i % 50}`,
  debut: new Date(Date.UTC(2026, 0, 1) + i * 86_400_000).toISOString(),
  statut: "analyse",
  analyse: { score: 60 + (i % 30), resume: `${phrase(4)} ${phrase(12)} ${phrase(20)}` },
}));
const interactions: Interaction[] = Array.from({ length: 1000 }, (_, i) => ({
  id: `in_${i}`,
  contactId: `ct_${i % 50}`,
  type: i % 3 ? "note" : "email",
  date: new Date(Date.UTC(2026, 0, 1) + i * 3_600_000).toISOString(),
  resume: phrase(20),
}));

const entree: EntreeSouffleur = {
  ...entreeVide(),
  chrono: DUREE_MS / 1000,
  tMs: DUREE_MS,
  niveaux: { vous: 0.3, prospect: 0.6 },
  appel: {
    id: "ap_live",
    objectif: "Obtenir une démo",
    brief: { objectifMesurable: "Date de démo", pointsCles: ["a", "b", "c"] },
  },
  contact: {
    id: "ct_7",
    prenom: "Ada",
    nom: "Lovelace",
    societe: "Analytique",
    etape: "qualifie",
    champs: { budget: "20 k€" },
  },
  appels,
  interactions,
  etapesPipeline: [{ id: "qualifie", label: "Qualifié" }],
  categories: [{ id: "prix", label: "Prix" }],
  grille: [1, 2, 3, 4, 5].map((k) => ({ id: `item${k}`, nom: `Item ${k}` })),
  transcript,
  aides,
  carte: { tMs: transcript[transcript.length - 3].debutMs, categorie: "prix" },
  deroule: {
    etapes: Array.from({ length: 8 }, (_, k) => ({
      id: `e${k}`,
      nom: `Étape ${k}`,
      objectif: phrase(8),
      questions: [phrase(10), phrase(10)],
    })),
    cochees: ["e0", "e1", "e2"],
    courante: "e3",
    phase: "Découverte",
    rappel: "le budget",
    questionsCochees: ["e3#0"],
    questionProposee: null,
    changementMs: null,
    prochaineEtapeDatee: false,
    creneau: "On se cale un point demain à 10 h ?",
  },
  notices: [
    { genre: "conseil", cle: "1", texte: phrase(10) },
    { genre: "monologue", cle: "m", texte: "Vous parlez depuis 2 min" },
    { genre: "qualification", cle: "q", texte: phrase(8) },
  ],
  bulle: { genre: "conseil", cle: "1", texte: phrase(10) },
  propositions: [{ id: "q1", champ: "budget", valeur: "20 k€", extrait: phrase(8) }],
  groupes: Array.from({ length: 14 }, (_, i) => ({ id: `g${i}`, tMs: i * 1000, question: phrase(6), elements: [] })),
};

function centile(v: number[], p: number): number {
  const t = [...v].sort((a, b) => a - b);
  return t[Math.min(t.length - 1, Math.ceil((p / 100) * t.length) - 1)];
}

// Warm the JIT up, then time each build.
for (let i = 0; i < 200; i++) construireEtatSouffleur(entree);
const durees: number[] = [];
let taille = 0;
for (let i = 0; i < 2000; i++) {
  const t0 = performance.now();
  const e = construireEtatSouffleur(entree);
  durees.push(performance.now() - t0);
  if (i === 0) taille = JSON.stringify(e).length;
}
const ms = (x: number) => `${x.toFixed(3)} ms`;
console.log(
  `minute 60 : ${transcript.length} segments finals, ${aides.length} aides, ${appels.length} appels et ${interactions.length} interactions au dossier ; état de ${(taille / 1024).toFixed(1)} Kio`,
);
console.log(
  `construction de l'état du souffleur : p50 ${ms(centile(durees, 50))}, p90 ${ms(centile(durees, 90))}, p99 ${ms(centile(durees, 99))}, meilleure ${ms(Math.min(...durees))} (objectif < 2 ms)`,
);
