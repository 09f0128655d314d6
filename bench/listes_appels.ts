// Call list benchmark: a state of about 20 MB (thousands of calls with their transcripts). Times
// building the sorted rows (cold, then after one call changed), filtering per keystroke of a
// search, and the day's derived lists. Prints medians and worst cases in milliseconds.
// Run: cd web && npx vite-node ../bench/listes_appels.ts
import {
  aRelancer,
  chiffresSemaine,
  filtrerAppels,
  FILTRES_VIDES,
  lignesAppels,
  rendezVousDuJour,
} from "../web/src/etat/selecteurs";
import type { Appel, Contact, Interaction } from "../web/src/etat/types";

let graine = 7;
function aleatoire(): number {
  graine = (graine * 1103515245 + 12345) & 0x7fffffff;
  return graine / 0x7fffffff;
}
const entre = (a: number, b: number) => a + Math.floor(aleatoire() * (b - a + 1));
const PRENOMS = ["Claire", "Hugo", "Léa", "Karim", "Émile", "Sophie", "Yann", "Inès", "Marc", "Chloé"];
const NOMS = ["Morel", "Lambert", "Girard", "Benali", "Faure", "Rousseau", "Blanc", "Guérin", "Muller", "Henry"];
const MOTS = "budget projet équipe planning technicien délai contrat prix offre besoin outil semaine décision".split(" ");
const TYPES = ["prospection", "decouverte", "demo", "suivi", "negociation", "closing"];

const contacts: Contact[] = Array.from({ length: 1500 }, (_, i) => ({
  id: `ct_${i}`,
  prenom: PRENOMS[i % 10],
  nom: `${NOMS[(i * 7) % 10]}${i}`,
  societe: `Société ${i % 400}`,
  prochaineAction: { texte: "Rappeler", echeance: `2026-12-${String(entre(1, 28)).padStart(2, "0")}` },
}));
const debut = Date.UTC(2024, 0, 1);
const appels: Appel[] = Array.from({ length: 4000 }, (_, i) => ({
  id: `ap_${i}`,
  contactId: aleatoire() < 0.9 ? `ct_${entre(0, contacts.length - 1)}` : "",
  type: TYPES[i % TYPES.length],
  titre: `Appel ${i}`,
  debut: new Date(debut + entre(0, 1050) * 86_400_000 + entre(0, 36_000_000)).toISOString(),
  duree: entre(30, 3600),
  statut: "analyse",
  analyse: aleatoire() < 0.8 ? { score: entre(20, 98) } : null,
  transcript: Array.from({ length: 28 }, (_, k) => ({
    locuteur: k % 2 ? "prospect" : "vous",
    texte: Array.from({ length: 14 }, () => MOTS[entre(0, MOTS.length - 1)]).join(" "),
    debutMs: k * 5000,
    finMs: k * 5000 + 4000,
  })),
}));
const interactions: Interaction[] = Array.from({ length: 6000 }, (_, i) => ({
  id: `in_${i}`,
  contactId: `ct_${i % contacts.length}`,
  type: i % 4 ? "appel" : "rdv",
  date: new Date(debut + entre(0, 1080) * 86_400_000).toISOString(),
}));
const taille = JSON.stringify({ contacts, appels, interactions }).length;

function mesurer(nom: string, n: number, f: (i: number) => void): void {
  const t: number[] = [];
  for (let i = 0; i < n; i++) {
    const a = performance.now();
    f(i);
    t.push(performance.now() - a);
  }
  t.sort((x, y) => x - y);
  const ms = (x: number) => x.toFixed(2);
  console.log(`${nom.padEnd(48)} médiane ${ms(t[t.length >> 1])} ms   pire ${ms(t[t.length - 1])} ms   (${n} fois)`);
}

console.log(`état : ${(taille / 1e6).toFixed(1)} Mo, ${appels.length} appels, ${contacts.length} contacts`);
const JOUR = "2026-12-14";
mesurer("lignes triées, à froid", 1, () => lignesAppels({ appels, contacts }));
// Each version of the state differs from the previous one by one call, as after a save of a call.
const versions: Appel[][] = [];
for (let i = 0, v = appels; i < 50; i++) versions.push((v = v.map((a, j) => (j === i ? { ...a, duree: 1 } : a))));
mesurer("lignes triées, après la mise à jour d'un appel", 50, (i) => lignesAppels({ appels: versions[i], contacts }));
const courant = versions[49];
const lignes = lignesAppels({ appels: courant, contacts });
const frappe = "claire morel12";
mesurer("recherche, une frappe", frappe.length * 20, (i) =>
  filtrerAppels(lignes, { ...FILTRES_VIDES, texte: frappe.slice(0, (i % frappe.length) + 1) }, JOUR),
);
mesurer("filtres type + période + notés", 50, () =>
  filtrerAppels(lignes, { texte: "", type: "demo", periode: "90j", score: "note" }, JOUR),
);
mesurer("relances du jour", 20, () => aRelancer({ contacts }, JOUR));
mesurer("rendez-vous du jour", 20, () => rendezVousDuJour({ interactions, contacts }, JOUR));
mesurer("chiffres de la semaine", 20, () => chiffresSemaine(lignes, JOUR));
