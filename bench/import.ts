// Document import benchmark: a 20-page PDF of dense text, generated here, read into plain text
// through the same path as a dropped file. Prints the first import (PDF.js loaded and compiled)
// and the median and worst of the following ones.
// Run: cd web && npx vite-node ../bench/import.ts
import { extraire } from "../web/src/import";
import { definirChargeurPdf } from "../web/src/import/pdf";
import { pdf } from "../web/tests/import/fabriques";
import { chargerPdfjsNode } from "../web/tests/import/pdfjs_node";

const MOTS = (
  "offre client budget décision échéance démonstration concurrent intégration licence utilisateur " +
  "sécurité support formation contrat trimestre rentabilité équipe direction achats projet priorité"
).split(" ");

let graine = 11;
function mot(): string {
  graine = (graine * 1103515245 + 12345) & 0x7fffffff;
  return MOTS[graine % MOTS.length];
}

const PAGES = 20;
const LIGNES = 48;
const octets = pdf(
  Array.from({ length: PAGES }, (_, p) =>
    Array.from({ length: LIGNES }, (_, l) => `${p + 1}.${l + 1} ` + Array.from({ length: 11 }, mot).join(" ")),
  ),
);

definirChargeurPdf(chargerPdfjsNode);

async function une(): Promise<{ ms: number; caracteres: number }> {
  const debut = performance.now();
  // A copy each time: PDF.js takes the bytes it is given.
  const r = await extraire(octets.slice(), "plaquette.pdf");
  if (r.erreur) throw new Error(r.erreur);
  return { ms: performance.now() - debut, caracteres: r.texte.length };
}

const premiere = await une();
const suivantes: number[] = [];
for (let i = 0; i < 15; i++) suivantes.push((await une()).ms);
suivantes.sort((a, b) => a - b);
const ms = (x: number) => `${x.toFixed(1)} ms`;
console.log(`PDF de ${PAGES} pages, ${(octets.length / 1024).toFixed(0)} Kio, ${premiere.caracteres} caractères extraits`);
console.log(`premier import (chargement de PDF.js compris) : ${ms(premiere.ms)}`);
console.log(
  `imports suivants : médiane ${ms(suivantes[suivantes.length >> 1])}, pire ${ms(suivantes[suivantes.length - 1])}`,
);
