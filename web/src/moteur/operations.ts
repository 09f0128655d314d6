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
  relancesInfos: { arguments: []; resultat: Json };
  reglagesRelances: { arguments: []; resultat: Json };
  reglagesCommercialRelances: { arguments: [reglages: Json, cle: string]; resultat: { lienRdv: string; activationAuto: boolean; signature: string } };
  rythmePourType: { arguments: [reglages: Json, type: string]; resultat: number[] };
  infosRelances: { arguments: [appelId: string]; resultat: Json };
  canauxContact: { arguments: [contact: Json]; resultat: { whatsapp: boolean; email: boolean; copier: boolean } };
  canalParDefaut: { arguments: [canaux: Json, informel: boolean]; resultat: string };
  statutsRelance: { arguments: [sequence: Json, jour: string]; resultat: Record<string, string> };
  relancesDuJour: { arguments: [contacts: Json, jour: string]; resultat: { contactId: string; etapeId: string; date: string; enRetard: boolean }[] };
  etapesAEcrire: { arguments: [contacts: Json, maintenant: string]; resultat: { contactId: string; etapeId: string; date: string; motif: string }[] };
  contactsAEndormir: { arguments: [contacts: Json, jour: string]; resultat: string[] };
  doitPasserEnSommeil: { arguments: [contact: Json, jour: string]; resultat: boolean };
  statsRelances: { arguments: [contacts: Json, options: Json]; resultat: Record<string, { envoyees: number; enRetard: number; sequences: number; reponses: number; tauxReponse: number | null }> };
  estV2Relance: { arguments: [sequence: Json]; resultat: boolean };
  apercuSuiteRelance: { arguments: [sequence: Json, n: number]; resultat: string[] };
  planRelances: { arguments: [options: Json]; resultat: Json };
  rythmeRelances: { arguments: [options: Json]; resultat: number[] };
  normaliserRelances: { arguments: [brut: Json, options: Json]; resultat: Json };
  normaliserMoments: { arguments: [brut: Json, jourAppel: string]; resultat: { libelle: string; date: string }[] };
  lireRythme: { arguments: [texte: string]; resultat: number[] };
  texteRythme: { arguments: [jours: Json]; resultat: string };
  jourOuvre: { arguments: [jour: string, sens?: number | string]; resultat: string };
  estJourOuvre: { arguments: [jour: string]; resultat: boolean };
  normaliserLien: { arguments: [texte: string]; resultat: string };
  ressourceChoisie: { arguments: [reglages: Json, type: string, etape: Json]; resultat: string };
  normaliserReglagesRelances: { arguments: [brut: Json]; resultat: Json };
  activerRelance: { arguments: [proposition: Json, appelId: string, maintenant: string | number | null, compteId: string]; resultat: Json };
  relanceEvenement: { arguments: [sequence: Json, evenement: Json, maintenant: string | number | null]; resultat: Json };
  marquerRelanceEnvoyee: { arguments: [sequence: Json, etapeId: string, options: Json]; resultat: Json };
  annulerEnvoiRelance: { arguments: [sequence: Json, etapeId: string]; resultat: Json };
  modifierEtapeRelance: { arguments: [sequence: Json, etapeId: string, patch: Json]; resultat: Json };
  supprimerEtapeRelance: { arguments: [sequence: Json, etapeId: string, maintenant: string | number | null]; resultat: Json };
  arreterRelance: { arguments: [sequence: Json, raison: string, maintenant: string | number | null]; resultat: Json };
  prolongerRelance: { arguments: [sequence: Json]; resultat: Json };
  changerCanalRelance: { arguments: [sequence: Json, canal: string]; resultat: Json };
  repondreRelance: { arguments: [sequence: Json, reponse: Json, options: Json]; resultat: Json };
  contactApresReponse: { arguments: [contact: Json, reponse: Json, options: Json]; resultat: { patch: Json; perdu: boolean; interaction: { titre: string; resume: string } | null; reprise: string | null } };
  jourReprise: { arguments: [options: Json, maintenant: string | number | null]; resultat: string };
  passerEnSommeil: { arguments: [contact: Json, maintenant: string | number | null]; resultat: Json };
  sortirDuSommeil: { arguments: [contact: Json]; resultat: Json };
  reveilApresAppel: { arguments: [contact: Json, appel: Json]; resultat: Json };
  texteRelance: { arguments: [etape: Json]; resultat: string };
  normaliserTelephone: { arguments: [numero: string]; resultat: string };
  lienWhatsApp: { arguments: [numero: string, texte: string]; resultat: string };
  lienEmail: { arguments: [adresse: string, objet: string, corps: string]; resultat: string };
  metriques: { arguments: [transcript: Json, dureeSec: number | null]; resultat: { dureeSec: number; partVous: number; partProspect: number; questionsVous: number; plusLongMonologueSec: number; motsParMinute: number; interruptions: number; nbEchanges: number } };
  compterQuestions: { arguments: [texte: string]; resultat: number };
  tarifsDefaut: { arguments: []; resultat: Json };
  evaluerAction: { arguments: [action: Json, tarifs: Json]; resultat: { action: string; coutUsd: number; coutEur: number; jetons: number; detail: Json } };
  estimationAppel: { arguments: [options: Json, tarifs: Json]; resultat: { coutUsd: number; coutEur: number; jetons: number; parAction: Record<string, { coutEur: number; jetons: number }> } };
  estimationReunion: { arguments: [options: Json, tarifs: Json]; resultat: { coutUsd: number; coutEur: number; jetons: number; parAction: Record<string, { coutEur: number; jetons: number }> } };
  estimationRecherche: { arguments: [tarifs: Json]; resultat: { coutUsd: number; coutEur: number; jetons: number; parAction: Record<string, { coutEur: number; jetons: number }> } };
  resumeConsommation: { arguments: [lignes: Json, options: Json, tarifs: Json]; resultat: Json };
  consommationLocale: { arguments: [options: Json, tarifs: Json]; resultat: Json };
  consommationAppelLocal: { arguments: [appelId: string]; resultat: { action: string; appel_id: string; cree_le: string; jetons: number; coutEur: number }[] };
}

export type NomOperation = keyof Operations;
