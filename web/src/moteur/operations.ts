// Generated from the Engine's operation declarations (moteur/, struct Operation): do not edit.
// Regenerate: ninja -C <build> kv_operations_ts && <build>/moteur/kv_operations_ts --ecrire web/src/moteur/operations.ts

/** Any JSON value; a structured argument may also be passed as its JSON text. */
export type Json = unknown;

/** The Engine's interface language. */
export type Langue = "fr" | "en";

/** Each operation: its arguments as the page passes them, and what it resolves with. */
// prettier-ignore
export interface Operations {
  definirLangue: { arguments: [langue: string]; resultat: Langue };
  langue: { arguments: []; resultat: Langue };
  donnees: { arguments: []; resultat: Record<string, unknown> };
  traductionsManquantes: { arguments: []; resultat: Record<string, unknown> };
  chargerEtat: { arguments: [etat: Json]; resultat: "ok" };
  etatDemo: { arguments: []; resultat: Record<string, unknown> };
  scenarioDemo: { arguments: []; resultat: Json };
  requete: { arguments: [tache: string, payload: Json, modele: string, formatStructure?: boolean | string]; resultat: { corps: Record<string, unknown>; effort: string | null; maxTokens: number } };
  effortSupporte: { arguments: [modele: string]; resultat: boolean };
  repliSupporte: { arguments: [modele: string]; resultat: boolean };
  erreurDeFormat: { arguments: [message: string]; resultat: boolean };
  contexteAppel: { arguments: [config: Json]; resultat: Record<string, unknown> };
  contexteContact: { arguments: [contactId: string, exclureAppelId?: string]; resultat: Record<string, unknown> };
  normaliserQuestionsCles: { arguments: [brief: Json, grille: Json, process: Json]; resultat: Json[] };
  normaliserBriefQualification: { arguments: [liste: Json, grille: Json]; resultat: Json[] };
  normaliserBriefEtapes: { arguments: [liste: Json, process: Json]; resultat: Json[] };
  motsBrief: { arguments: []; resultat: Record<string, number> };
  estPremierContact: { arguments: [contexte: Json]; resultat: boolean };
  estNouveauProspect: { arguments: [appelId: string]; resultat: boolean };
  payloadLive: { arguments: [entree: Json]; resultat: Record<string, unknown> };
  consigneLive: { arguments: [tache: string, type: string]; resultat: string };
  typeConsigne: { arguments: [tache: string, payload: Json]; resultat: string | null };
  phaseEtape: { arguments: [etape: Json, type: string]; resultat: string };
  phaseDeduite: { arguments: [etape: Json]; resultat: string };
  phaseEnCours: { arguments: [process: Json, type: string, cochees: Json]; resultat: string };
  normaliserSuivi: { arguments: [brut: Json, options: Json]; resultat: Record<string, unknown> };
  normaliserQuestionsPosees: { arguments: [numeros: Json, liste: Json]; resultat: Json[] };
  maxQuestionsAReperer: { arguments: []; resultat: number };
  detecterObjection: { arguments: [texte: string]; resultat: Json };
  detecterQualification: { arguments: [texte: string, options: Json]; resultat: Json[] };
  resoudreEcheance: { arguments: [texte: string, base: string]; resultat: string | null };
  registreInfos: { arguments: []; resultat: Record<string, unknown> };
  detecterRegistre: { arguments: [transcript: Json, langue: string]; resultat: Record<string, unknown> };
  registreEffectif: { arguments: [options: Json]; resultat: Record<string, unknown> };
  libelleRegistre: { arguments: [effectif: Json]; resultat: Record<string, unknown> };
  fusionnerRegistre: { arguments: [memoire: Json, detection: Json, options: Json]; resultat: Json };
  choisirRegistre: { arguments: [memoire: Json, choix: string]; resultat: Json };
  registreApresAppel: { arguments: [appelId: string]; resultat: Json };
  formeFramework: { arguments: [process: Json]; resultat: Json };
  formeDeroules: { arguments: [deroules: Json]; resultat: Json[] };
  derouleDe: { arguments: [process: Json, type: string]; resultat: Json };
  labelModeleDeroule: { arguments: [id: string]; resultat: string };
  etapesPourType: { arguments: [process: Json, type: string]; resultat: Json };
  partScoreFramework: { arguments: [process: Json]; resultat: number };
  grilleFramework: { arguments: [process: Json]; resultat: Json };
  migrerGrille: { arguments: [grille: Json]; resultat: Record<string, unknown> };
  normaliserGrille: { arguments: [grille: Json]; resultat: Json };
  grilleDuType: { arguments: [grille: Json, type: string]; resultat: Json };
  grilleClientPourType: { arguments: [type: string]; resultat: boolean };
  itemsDuType: { arguments: [grille: Json, type: string]; resultat: string[] };
  grilleAvecProfil: { arguments: [grille: Json, profil: Json]; resultat: Json };
  itemsDuProfil: { arguments: [profil: Json]; resultat: Json[] };
  profilAcheteurDe: { arguments: [valeur: Json]; resultat: Json };
  idsLeviers: { arguments: []; resultat: string[] };
  normaliserQualificationEntendue: { arguments: [liste: Json, grille: Json]; resultat: Json[] };
  normaliserGuideEtapes: { arguments: [brut: Json, etapes: Json]; resultat: Json[] };
  reponseDemo: { arguments: [tache: string, payload: Json]; resultat: Json };
}

export type NomOperation = keyof Operations;
