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
  payloadAnalyse: { arguments: [appelId: string, process?: Json]; resultat: { payload: Record<string, unknown>; metriques: { dureeSec: number; partVous: number; partProspect: number; questionsVous: number; plusLongMonologueSec: number; motsParMinute: number; interruptions: number; nbEchanges: number } } };
  finaliserAnalyse: { arguments: [brut: Json, metriques: Json, process: Json, type: string, relances: Json, appel: Json]; resultat: { score: number; verdict: string; sentiment: number; resume: string; dimensions: Record<string, { score: number; commentaire: string; preuve: string }>; methode: { nom: string; frameworkId?: string; score?: number; etapes: { id: string; nom: string; statut: "non_couvert" | "faible" | "partiel" | "solide"; score: number; commentaire: string; poids: number; couverte: boolean; preuve: string; criteres: { texte: string; rempli: boolean }[]; questions?: { texte: string; posee: boolean }[]; corrigee?: true }[] }; objections: { libelle: string; categorie: string; tMs: number; traitement: "oui" | "partiel" | "non"; reponseDonnee: string; meilleureReponse: string; etapeId?: string; source?: "detection" }[]; questionsQuiMarchent?: { question: string; etapeId: string; categorie: string; info: string; tMs?: number }[]; qualification?: { item: string; nom: string; valeur: string; preuve: string }[]; moments: { tMs: number; type: string; texte: string }[]; questionsOubliees: string[]; prochainesEtapes: { action: string; responsable: "vous" | "prospect"; echeance: string }[]; email: { objet: string; corps: string }; coaching: { pointFort: string; aTravailler: string; conseil: string }; crm: { etapeSuggeree: string; probabilite: number; resumeInteraction: string; prochaineAction: string; typesCouverts: string[]; champs: { budget: string; decideur: string; echeance: string; douleur: string } }; issue: { proposee: "aucune" | "gagne" | "perdu"; raison: string; preuve: string }; profilAcheteur?: { levier: string; second: string; preuve: string; source: string }; relances?: Record<string, unknown>; syntheseManager?: { aCoacher: { point: string; tMs: number; citation: string }[]; risque: "faible" | "moyen" | "eleve"; raisonRisque: string; prochaineEtape: string; framework: "suivi" | "en_partie" | "non_suivi" | "sans"; commentaireFramework: string; actionManager: string }; prospection?: Partial<{ prenom: string; nom: string; poste: string; entreprise: string; telephone: string; email: string }> & { issue: string }; identite?: { prenom: string; nom: string; poste: string; entreprise: string; telephone: string; email: string }; plafonds: { dimension: string; max: number; raison: string }[]; scoreDetail?: { score: number; competences: number; deroule: number | null; qualification: number | null; framework: number | null; part: number } } };
  normaliserAnalyse: { arguments: [brut: Json, process: Json, type: string, relances: Json, appel: Json]; resultat: Record<string, unknown> };
  appliquerPlafonds: { arguments: [analyse: Json, metriques: Json]; resultat: { score: number; verdict: string; sentiment: number; resume: string; dimensions: Record<string, { score: number; commentaire: string; preuve: string }>; methode: { nom: string; frameworkId?: string; score?: number; etapes: { id: string; nom: string; statut: "non_couvert" | "faible" | "partiel" | "solide"; score: number; commentaire: string; poids: number; couverte: boolean; preuve: string; criteres: { texte: string; rempli: boolean }[]; questions?: { texte: string; posee: boolean }[]; corrigee?: true }[] }; objections: { libelle: string; categorie: string; tMs: number; traitement: "oui" | "partiel" | "non"; reponseDonnee: string; meilleureReponse: string; etapeId?: string; source?: "detection" }[]; questionsQuiMarchent?: { question: string; etapeId: string; categorie: string; info: string; tMs?: number }[]; qualification?: { item: string; nom: string; valeur: string; preuve: string }[]; moments: { tMs: number; type: string; texte: string }[]; questionsOubliees: string[]; prochainesEtapes: { action: string; responsable: "vous" | "prospect"; echeance: string }[]; email: { objet: string; corps: string }; coaching: { pointFort: string; aTravailler: string; conseil: string }; crm: { etapeSuggeree: string; probabilite: number; resumeInteraction: string; prochaineAction: string; typesCouverts: string[]; champs: { budget: string; decideur: string; echeance: string; douleur: string } }; issue: { proposee: "aucune" | "gagne" | "perdu"; raison: string; preuve: string }; profilAcheteur?: { levier: string; second: string; preuve: string; source: string }; relances?: Record<string, unknown>; syntheseManager?: { aCoacher: { point: string; tMs: number; citation: string }[]; risque: "faible" | "moyen" | "eleve"; raisonRisque: string; prochaineEtape: string; framework: "suivi" | "en_partie" | "non_suivi" | "sans"; commentaireFramework: string; actionManager: string }; prospection?: Partial<{ prenom: string; nom: string; poste: string; entreprise: string; telephone: string; email: string }> & { issue: string }; identite?: { prenom: string; nom: string; poste: string; entreprise: string; telephone: string; email: string }; plafonds: { dimension: string; max: number; raison: string }[]; scoreDetail?: { score: number; competences: number; deroule: number | null; qualification: number | null; framework: number | null; part: number } } };
  appliquerPartFramework: { arguments: [analyse: Json, process: Json, type: string, appel: Json]; resultat: { score: number; verdict: string; sentiment: number; resume: string; dimensions: Record<string, { score: number; commentaire: string; preuve: string }>; methode: { nom: string; frameworkId?: string; score?: number; etapes: { id: string; nom: string; statut: "non_couvert" | "faible" | "partiel" | "solide"; score: number; commentaire: string; poids: number; couverte: boolean; preuve: string; criteres: { texte: string; rempli: boolean }[]; questions?: { texte: string; posee: boolean }[]; corrigee?: true }[] }; objections: { libelle: string; categorie: string; tMs: number; traitement: "oui" | "partiel" | "non"; reponseDonnee: string; meilleureReponse: string; etapeId?: string; source?: "detection" }[]; questionsQuiMarchent?: { question: string; etapeId: string; categorie: string; info: string; tMs?: number }[]; qualification?: { item: string; nom: string; valeur: string; preuve: string }[]; moments: { tMs: number; type: string; texte: string }[]; questionsOubliees: string[]; prochainesEtapes: { action: string; responsable: "vous" | "prospect"; echeance: string }[]; email: { objet: string; corps: string }; coaching: { pointFort: string; aTravailler: string; conseil: string }; crm: { etapeSuggeree: string; probabilite: number; resumeInteraction: string; prochaineAction: string; typesCouverts: string[]; champs: { budget: string; decideur: string; echeance: string; douleur: string } }; issue: { proposee: "aucune" | "gagne" | "perdu"; raison: string; preuve: string }; profilAcheteur?: { levier: string; second: string; preuve: string; source: string }; relances?: Record<string, unknown>; syntheseManager?: { aCoacher: { point: string; tMs: number; citation: string }[]; risque: "faible" | "moyen" | "eleve"; raisonRisque: string; prochaineEtape: string; framework: "suivi" | "en_partie" | "non_suivi" | "sans"; commentaireFramework: string; actionManager: string }; prospection?: Partial<{ prenom: string; nom: string; poste: string; entreprise: string; telephone: string; email: string }> & { issue: string }; identite?: { prenom: string; nom: string; poste: string; entreprise: string; telephone: string; email: string }; plafonds: { dimension: string; max: number; raison: string }[]; scoreDetail?: { score: number; competences: number; deroule: number | null; qualification: number | null; framework: number | null; part: number } } };
  effetsAnalyse: { arguments: [appelId: string, analyse: Json, options?: Json]; resultat: { contact: Record<string, unknown>; interactions: Record<string, unknown>[] } | null };
  payloadCompteRendu: { arguments: [appelId: string]; resultat: Record<string, unknown> };
  normaliserCompteRendu: { arguments: [brut: Json]; resultat: { titre: string; resume: string; decisions: string[]; pointsOuverts: string[]; actions: { action: string; responsable: string; echeance: string; moi?: true }[] } };
  normaliserSyntheseManager: { arguments: [brut: Json]; resultat: { aCoacher: { point: string; tMs: number; citation: string }[]; risque: "faible" | "moyen" | "eleve"; raisonRisque: string; prochaineEtape: string; framework: "suivi" | "en_partie" | "non_suivi" | "sans"; commentaireFramework: string; actionManager: string } | null };
  normaliserIssue: { arguments: [brut: Json]; resultat: { proposee: "aucune" | "gagne" | "perdu"; raison: string; preuve: string } };
  normaliserMethode: { arguments: [methode: Json, process: Json]; resultat: { nom: string; frameworkId?: string; score?: number; etapes: { id: string; nom: string; statut: "non_couvert" | "faible" | "partiel" | "solide"; score: number; commentaire: string; poids: number; couverte: boolean; preuve: string; criteres: { texte: string; rempli: boolean }[]; questions?: { texte: string; posee: boolean }[]; corrigee?: true }[] } };
  scoreMethode: { arguments: [etapes: Json]; resultat: number | null };
  normaliserQuestionsQuiMarchent: { arguments: [liste: Json, process: Json]; resultat: { question: string; etapeId: string; categorie: string; info: string; tMs?: number }[] };
  maxQuestionsEtape: { arguments: []; resultat: number };
  scoreQualification: { arguments: [grille: Json, manquants: Json, appris: Json]; resultat: number | null };
  scoreAvecFramework: { arguments: [options: Json]; resultat: { score: number; competences: number; deroule: number | null; qualification: number | null; framework: number | null; part: number } };
  scoreExpress: { arguments: [metriques: Json, detections: Json, aides: Json, moments: Json]; resultat: number };
  echeanceDatee: { arguments: [echeance: string]; resultat: boolean };
  fusionnerQualification: { arguments: [existant: Json, appris: Json, options: Json]; resultat: Record<string, unknown>[] | null };
  fusionnerProfilAcheteur: { arguments: [actuel: Json, detecte: Json, options: Json]; resultat: { levier: string; second: string; preuve: string; date: string; appelId: string; source: string } | null };
  analyseDemo: { arguments: [appel: Json]; resultat: { score: number; verdict: string; sentiment: number; resume: string; dimensions: Record<string, { score: number; commentaire: string; preuve: string }>; methode: { nom: string; frameworkId?: string; score?: number; etapes: { id: string; nom: string; statut: "non_couvert" | "faible" | "partiel" | "solide"; score: number; commentaire: string; poids: number; couverte: boolean; preuve: string; criteres: { texte: string; rempli: boolean }[]; questions?: { texte: string; posee: boolean }[]; corrigee?: true }[] }; objections: { libelle: string; categorie: string; tMs: number; traitement: "oui" | "partiel" | "non"; reponseDonnee: string; meilleureReponse: string; etapeId?: string; source?: "detection" }[]; questionsQuiMarchent?: { question: string; etapeId: string; categorie: string; info: string; tMs?: number }[]; qualification?: { item: string; nom: string; valeur: string; preuve: string }[]; moments: { tMs: number; type: string; texte: string }[]; questionsOubliees: string[]; prochainesEtapes: { action: string; responsable: "vous" | "prospect"; echeance: string }[]; email: { objet: string; corps: string }; coaching: { pointFort: string; aTravailler: string; conseil: string }; crm: { etapeSuggeree: string; probabilite: number; resumeInteraction: string; prochaineAction: string; typesCouverts: string[]; champs: { budget: string; decideur: string; echeance: string; douleur: string } }; issue: { proposee: "aucune" | "gagne" | "perdu"; raison: string; preuve: string }; profilAcheteur?: { levier: string; second: string; preuve: string; source: string }; relances?: Record<string, unknown>; syntheseManager?: { aCoacher: { point: string; tMs: number; citation: string }[]; risque: "faible" | "moyen" | "eleve"; raisonRisque: string; prochaineEtape: string; framework: "suivi" | "en_partie" | "non_suivi" | "sans"; commentaireFramework: string; actionManager: string }; prospection?: Partial<{ prenom: string; nom: string; poste: string; entreprise: string; telephone: string; email: string }> & { issue: string }; identite?: { prenom: string; nom: string; poste: string; entreprise: string; telephone: string; email: string }; plafonds: { dimension: string; max: number; raison: string }[]; scoreDetail?: { score: number; competences: number; deroule: number | null; qualification: number | null; framework: number | null; part: number } } };
}

export type NomOperation = keyof Operations;
