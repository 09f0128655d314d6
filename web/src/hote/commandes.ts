// Generated from the host's command declarations by `kestrava-cli commandes-ts`: do not
// edit. Regenerate with `build/kestrava-cli commandes-ts > web/src/hote/commandes.ts`.
import type { Canal } from "./index";

/** Commands called with a JSON argument object (`invoke`). */
export interface Commandes {
  app_relancer: { args: Record<string, never>; resultat: null };
  arriere_plan_discret: { args: Record<string, never>; resultat: boolean };
  arriere_plan_menu: { args: { prochain?: string | null }; resultat: null };
  arriere_plan_quitter: { args: Record<string, never>; resultat: null };
  audio_arreter: { args: Record<string, never>; resultat: null };
  audio_demarrer: { args: { canaux: number; sortie: Canal }; resultat: null };
  audio_essai_micro: { args: Record<string, never>; resultat: { micro: string | null; sortie: string | null; microBloque: boolean } };
  audio_peripheriques: { args: Record<string, never>; resultat: { micro: string | null; sortie: string | null } };
  demarrage_lire: { args: Record<string, never>; resultat: boolean };
  demarrage_regler: { args: { actif: boolean }; resultat: null };
  differe_fermer: { args: Record<string, never>; resultat: number };
  differe_lire: { args: { fichier: string; debut: number; longueur: number }; resultat: ArrayBuffer };
  differe_ouvrir: { args: { appelId: string; canaux: number }; resultat: string };
  differe_pause: { args: { pause: boolean }; resultat: null };
  differe_supprimer: { args: { fichier: string }; resultat: null };
  differe_taille: { args: { fichier: string }; resultat: number };
  differe_vider: { args: Record<string, never>; resultat: number };
  dossier_donnees_chemin: { args: Record<string, never>; resultat: string };
  dossier_donnees_ouvrir: { args: Record<string, never>; resultat: null };
  enregistrement_arreter: { args: Record<string, never>; resultat: { fichier: string; dureeSec: number; taille: number; video: boolean } | null };
  enregistrement_demarrer: { args: { appelId: string }; resultat: { fichier: string; avertissement: string | null } };
  enregistrement_disponible: { args: Record<string, never>; resultat: { disponible: boolean; raison: string | null } };
  enregistrement_espace: { args: Record<string, never>; resultat: { occupe: number; libre: number | null; nombre: number } };
  enregistrement_pause: { args: { pause: boolean }; resultat: null };
  espace_activer: { args: { dossier: string }; resultat: null };
  espaces_fs: { args: { op: string; racineNom: string; chemin: string; vers?: string | null; contenu?: string | null }; resultat: unknown };
  fichier_ecrire: { args: { nom: string; contenu: string }; resultat: null };
  fichier_lire: { args: { nom: string }; resultat: string | null };
  fichier_mettre_de_cote: { args: { nom: string }; resultat: null };
  lancement_options: { args: Record<string, never>; resultat: { demo: boolean; oubliSecondes: [number, number, number] | null } };
  langue_definir: { args: { langue: string }; resultat: null };
  moteur: { args: { op: string; args?: string[] | null }; resultat: unknown };
  notifications_afficher: { args: { largeur: number; hauteur: number }; resultat: null };
  notifications_masquer: { args: Record<string, never>; resultat: null };
  notifications_ouvrir: { args: { discret: boolean }; resultat: null };
  page_lire: { args: { url: string }; resultat: { url: string; html: string } };
  parametres_windows_ouvrir: { args: { page: string }; resultat: null };
  reglages_micro_ouvrir: { args: Record<string, never>; resultat: null };
  secret_ecrire: { args: { cle: string; valeur: string }; resultat: null };
  secret_effacer: { args: { cle: string }; resultat: null };
  secret_lire: { args: { cle: string }; resultat: string | null };
  souffleur_clavier: { args: { actif: boolean }; resultat: null };
  souffleur_discret: { args: { discret: boolean }; resultat: null };
  souffleur_fermer: { args: Record<string, never>; resultat: null };
  souffleur_ouvrir: { args: { discret: boolean }; resultat: null };
  telechargement_enregistrer: { args: { nom: string; octets: number[] }; resultat: string };
  texte_enregistrer_sous: { args: { nom: string; contenu: string; titre: string; filtre: string }; resultat: string | null };
}

/** Commands called with a raw byte body and headers (`invokeBrut`). */
export interface CommandesBrutes {
  piece_ouvrir: { resultat: boolean };
}
