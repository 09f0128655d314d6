// The pipeline's texts as { fr, en } pairs, and the formats it shares with the contact sheet.
import { langue } from "../../i18n";
import type { Message } from "../../etat/contacts";

export const TEXTES = {
  titre: { fr: "Pipeline", en: "Pipeline" },
  chargement: { fr: "Chargement du pipeline…", en: "Loading the pipeline…" },
  recherche: { fr: "Rechercher un contact", en: "Search contacts" },
  rechercheAide: {
    fr: "Nom, société, e-mail, poste ou quelques chiffres du téléphone",
    en: "Name, company, e-mail, position or a few digits of the phone",
  },
  nouveau: { fr: "Nouveau contact", en: "New contact" },
  aucunContact: {
    fr: "Aucun contact pour l'instant. Ajoutez le premier avec « Nouveau contact ».",
    en: "No contacts yet. Add the first one with “New contact”.",
  },
  aucunResultat: { fr: "Aucun contact ne correspond à cette recherche.", en: "No contact matches this search." },
  colonneVide: { fr: "Aucun contact", en: "No contacts" },
  contacts: { fr: "contacts", en: "contacts" },
  contact: { fr: "contact", en: "contact" },
  plus: { fr: "Afficher {n} de plus", en: "Show {n} more" },
  deplacer: { fr: "Étape : {etape}. Changer d'étape", en: "Stage: {etape}. Change stage" },
  menuEtapes: { fr: "Déplacer vers l'étape", en: "Move to stage" },
  deplace: { fr: "{nom} déplacé vers « {etape} ».", en: "{nom} moved to “{etape}”." },
  enRetard: { fr: "En retard", en: "Late" },
  sansNom: { fr: "Contact sans nom", en: "Unnamed contact" },
  glisser: {
    fr: "Glissez une carte vers une autre colonne, ou utilisez son menu d'étape.",
    en: "Drag a card to another column, or use its stage menu.",
  },
  // The new-contact form
  formTitre: { fr: "Nouveau contact", en: "New contact" },
  prenom: { fr: "Prénom", en: "First name" },
  nom: { fr: "Nom", en: "Last name" },
  societe: { fr: "Société", en: "Company" },
  email: { fr: "E-mail", en: "E-mail" },
  tel: { fr: "Téléphone", en: "Phone" },
  etape: { fr: "Étape", en: "Stage" },
  valeur: { fr: "Valeur (€)", en: "Value (€)" },
  creer: { fr: "Créer le contact", en: "Create contact" },
  annuler: { fr: "Annuler", en: "Cancel" },
  cree: { fr: "{nom} a été ajouté au pipeline.", en: "{nom} was added to the pipeline." },
  ouvrirFiche: { fr: "Ouvrir la fiche", en: "Open the contact" },
  corriger: { fr: "Corrigez les champs signalés.", en: "Please correct the fields shown." },
};

/** A message of the state's validation, in the interface language. */
export function dire(m: Message | undefined): string {
  return m ? m[langue.value] : "";
}

export function remplir(s: string, v: Record<string, string | number>): string {
  return s.replace(/\{(\w+)\}/g, (_, k: string) => String(v[k] ?? ""));
}

const LOCALES = { fr: "fr-FR", en: "en-GB" } as const;

/** An amount in euros without cents. */
export function montant(n: number | null | undefined): string {
  return new Intl.NumberFormat(LOCALES[langue.value], {
    style: "currency",
    currency: "EUR",
    maximumFractionDigits: 0,
  }).format(n ?? 0);
}

/** A local day "AAAA-MM-JJ" written for reading ("12 mars 2026"). */
export function jourLisible(j: string | null | undefined): string {
  if (!j) return "";
  const [a, m, d] = j.split("-").map(Number);
  if (!a || !m || !d) return j;
  return new Intl.DateTimeFormat(LOCALES[langue.value], { day: "numeric", month: "short", year: "numeric" }).format(
    new Date(a, m - 1, d),
  );
}

/** An ISO timestamp as a local date and time. */
export function momentLisible(iso: string | null | undefined): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return new Intl.DateTimeFormat(LOCALES[langue.value], { dateStyle: "medium", timeStyle: "short" }).format(d);
}
