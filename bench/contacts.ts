// Pipeline benchmark: 5,000 contacts, the search a user types letter by letter and the grouping of
// the results by stage that the pipeline screen redraws from. Prints the percentiles per keystroke.
// Run: cd web && npx vite-node ../bench/contacts.ts
import { chercherContacts } from "../web/src/etat/contacts";
import type { Contact } from "../web/src/etat/types";
import { parEtape } from "../web/src/ecrans/crm/colonnes";

const PRENOMS = "Claire Julien Hélène Karim Zoé Luc Amélie Paul Inès Théo Léa Hugo Chloé Nathan Manon".split(" ");
const NOMS = "Morel Faure Dupré Benali Garnier Lefort Moreau Blanc Roux Fontaine Girard Bonnet Mercier".split(" ");
const SOCIETES = "Thermi'Services|Faure Climatisation|Acme SA|Bâtir Plus|Énergies du Rhône|Clim'Ouest|Garnier Frères".split(
  "|",
);
const ETAPES = ["nouveau", "contacte", "decouverte", "demo", "proposition", "negociation", "gagne", "perdu", "sommeil"];

let graine = 7;
const aleatoire = () => ((graine = (graine * 1103515245 + 12345) & 0x7fffffff), graine / 0x7fffffff);
const un = <T>(l: T[]) => l[Math.floor(aleatoire() * l.length)];

const contacts: Contact[] = Array.from({ length: 5000 }, (_, i) => {
  const prenom = un(PRENOMS);
  const nom = un(NOMS);
  return {
    id: `ct_${i}`,
    prenom,
    nom,
    societe: `${un(SOCIETES)} ${i % 97}`,
    email: `${prenom}.${nom}@exemple.fr`.toLowerCase(),
    tel: `06 ${String(i)
      .padStart(8, "0")
      .replace(/(\d\d)(?=\d)/g, "$1 ")}`,
    poste: un(["Gérant", "Directrice des opérations", "Acheteur", "DAF"]),
    etape: un(ETAPES),
    valeur: Math.floor(aleatoire() * 50000),
    majLe: new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString(),
  };
});
const etapes = ETAPES.map((id) => ({ id, label: id }));

function mesurer(nom: string, requetes: string[], tours = 20) {
  const temps: number[] = [];
  for (let t = 0; t < tours; t++) {
    for (const q of requetes) {
      const debut = performance.now();
      parEtape(chercherContacts({ contacts }, q), etapes);
      temps.push(performance.now() - debut);
    }
  }
  temps.sort((a, b) => a - b);
  const p = (x: number) => temps[Math.min(temps.length - 1, Math.floor(temps.length * x))].toFixed(2);
  console.log(`${nom}: médiane ${p(0.5)} ms, p95 ${p(0.95)} ms, max ${p(1)} ms (${temps.length} frappes)`);
}

const frappes = (mot: string) => Array.from({ length: mot.length }, (_, i) => mot.slice(0, i + 1));
console.log(`${contacts.length} contacts, recherche et regroupement par étape à chaque frappe`);
mesurer("sans recherche", [""]);
mesurer("nom tapé lettre à lettre", frappes("helene dupre"));
mesurer("société avec accent", frappes("energies du rhone"));
mesurer("chiffres du téléphone", frappes("06 00 00 12"));
