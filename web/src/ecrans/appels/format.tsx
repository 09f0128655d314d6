// How the call lists write dates, scores and statuses, shared by the day and call screens.
import { useEffect, useState } from "preact/hooks";
import { maintenantIso } from "../../etat";
import { ajouterJours, bandeScore, jourLocal, type Jour } from "../../etat/selecteurs";
import { langue, t, type Langue } from "../../i18n";
import "./score.css";

const TEXTES = {
  aujourdhui: { fr: "Aujourd'hui", en: "Today" },
  hier: { fr: "Hier", en: "Yesterday" },
  score: { fr: "Score", en: "Score" },
  en_cours: { fr: "En cours", en: "In progress" },
  analyse_en_cours: { fr: "Analyse en cours", en: "Being analysed" },
  analyse: { fr: "Analysé", en: "Analysed" },
  erreur: { fr: "Échec", en: "Failed" },
  termine: { fr: "Terminé", en: "Ended" },
};

const LOCALES: Record<Langue, string> = { fr: "fr-FR", en: "en-GB" };
const formats = new Map<string, Intl.DateTimeFormat>();

/** One formatter per language and shape: building them is the slow part of formatting. */
function format(cle: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const k = `${langue.value}|${cle}`;
  let f = formats.get(k);
  if (!f) {
    f = new Intl.DateTimeFormat(LOCALES[langue.value], options);
    formats.set(k, f);
  }
  return f;
}

export const heure = (t: number) => format("heure", { hour: "2-digit", minute: "2-digit" }).format(t);

/** "Monday 14 December", in the interface language. */
export const jourLong = (j: Jour) =>
  format("long", { weekday: "long", day: "numeric", month: "long" }).format(new Date(`${j}T12:00:00`));

/** A day alone: "14 déc." this year, "14 déc. 2025" before. */
export function jourCourt(j: Jour, aujourdhui: Jour): string {
  const d = new Date(`${j}T12:00:00`);
  return j.slice(0, 4) === aujourdhui.slice(0, 4)
    ? format("court", { day: "numeric", month: "short" }).format(d)
    : format("court-an", { day: "numeric", month: "short", year: "numeric" }).format(d);
}

/** When a call took place: "Aujourd'hui 10:05", "Hier 17:30", "12 déc. 10:05". */
export function quand(instant: number, jour: Jour | null, aujourdhui: Jour): string {
  if (!jour || Number.isNaN(instant)) return "";
  const h = heure(instant);
  if (jour === aujourdhui) return `${t(TEXTES, "aujourdhui")} ${h}`;
  if (jour === ajouterJours(aujourdhui, -1)) return `${t(TEXTES, "hier")} ${h}`;
  return `${jourCourt(jour, aujourdhui)} ${h}`;
}

export function libelleStatut(statut: unknown): string {
  const cle =
    statut === "en_cours" || statut === "analyse_en_cours" || statut === "analyse" || statut === "erreur"
      ? statut
      : "termine";
  return t(TEXTES, cle);
}

/** The score as a badge coloured by the analysis's bands; nothing for an unscored call. */
export function BadgeScore(p: { score: number | null }) {
  if (p.score === null) return null;
  return (
    <span class={`kv-badge kv-score ${bandeScore(p.score)}`} title={t(TEXTES, "score")}>
      {Math.round(p.score)}
    </span>
  );
}

/** Today's local day by the store's clock, kept right across midnight while a screen stays open. */
export function useJour(): Jour {
  const lire = () => jourLocal(new Date(maintenantIso()));
  const [jour, setJour] = useState(lire);
  useEffect(() => {
    const minuterie = setInterval(() => setJour(lire()), 60_000);
    return () => clearInterval(minuterie);
  }, []);
  return jour;
}
