// The tray's next-appointment label, in its French forms (the host shows it as given; the
// interface translates it where it displays it).

const JOURS = ["dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"];
const MOIS = [
  "janvier",
  "février",
  "mars",
  "avril",
  "mai",
  "juin",
  "juillet",
  "août",
  "septembre",
  "octobre",
  "novembre",
  "décembre",
];

function heure(d: Date): string {
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

function jour(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** "Prochain : …" for an appointment at `debut`, seen at `maintenant` (local calendar days). */
export function libelleProchain(titre: string | null | undefined, debut: Date, maintenant: Date): string {
  const t = titre?.trim() || "Rendez-vous";
  const h = heure(debut);
  if (jour(debut) === jour(maintenant)) return `Prochain : ${t} à ${h}`;
  const demain = new Date(maintenant.getFullYear(), maintenant.getMonth(), maintenant.getDate() + 1);
  if (jour(debut) === jour(demain)) return `Prochain : demain à ${h}, ${t}`;
  const date = `${JOURS[debut.getDay()]} ${debut.getDate()} ${MOIS[debut.getMonth()]}`;
  return `Prochain : ${date} à ${h}, ${t}`;
}
