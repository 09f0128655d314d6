// Live transcript benchmark: a 60-minute call, both sides talking in turn, the microphone echoing
// part of what the other party says. Times the handling of each final segment (assembly, echo
// filter, re-examination of recent lines) and prints the percentiles.
// Run: cd web && npx vite-node ../bench/transcript.ts
import { TranscriptLive } from "../web/src/transcription/transcript";
import type { Segment } from "../web/src/transcription/jetons";

const VOCABULAIRE = (
  "bonjour merci budget projet solution équipe facturation client contrat délai livraison prix offre " +
  "besoin outil logiciel intégration réunion semaine prochaine trimestre décision directeur achats " +
  "concurrent service support formation démonstration essai volume licence utilisateur données sécurité " +
  "accord question réponse priorité objectif croissance marché produit version module rapport tableau " +
  "le la les un une des et ou mais donc pour avec dans sur nous vous ils elle je on est sont avons avez"
).split(" ");

let graine = 42;
function aleatoire(): number {
  graine = (graine * 1103515245 + 12345) & 0x7fffffff;
  return graine / 0x7fffffff;
}
const entre = (a: number, b: number) => a + Math.floor(aleatoire() * (b - a + 1));
const phrase = (n: number) => Array.from({ length: n }, () => VOCABULAIRE[entre(0, VOCABULAIRE.length - 1)]).join(" ");

/** The segments of a call, in arrival order: interim updates, then the final. */
function appel(dureeMs: number): Segment[] {
  const flux: Segment[] = [];
  let t = 0;
  let derniereProspect: { mots: string[]; debut: number; fin: number } | null = null;
  while (t < dureeMs) {
    for (const locuteur of ["prospect", "vous"] as const) {
      const n = entre(6, 24);
      const parMot = entre(280, 420);
      let mots = phrase(n).split(" ");
      let debut = t;
      let duree = n * parMot;
      // A third of the salesperson's lines pick up the other party's last words from the speakers,
      // a few hundred ms late: alone (dropped) or after the salesperson's own words (trimmed).
      if (locuteur === "vous" && derniereProspect && aleatoire() < 0.33) {
        const p = derniereProspect;
        const k = entre(4, 10);
        const pasP = (p.fin - p.debut) / p.mots.length;
        const debutEcho = p.fin - k * pasP + entre(150, 400);
        const echo = p.mots.slice(-k);
        if (aleatoire() < 0.5) {
          mots = echo;
          debut = debutEcho;
          duree = k * pasP;
        } else {
          const propres = entre(4, 10);
          mots = [...phrase(propres).split(" "), ...echo];
          debut = Math.max(0, debutEcho - propres * pasP);
          duree = (propres + k) * pasP;
        }
      }
      const texte = mots.join(" ");
      const fin = debut + duree;
      for (let q = 1; q <= 3; q++) {
        const partiel = mots.slice(0, Math.ceil((mots.length * q) / 4)).join(" ");
        flux.push({
          locuteur,
          texte: partiel,
          final: false,
          debutMs: debut,
          finMs: debut + (duree * q) / 4,
          ...(locuteur === "prospect" ? { interlocuteur: 1 } : {}),
        });
      }
      flux.push({
        locuteur,
        texte,
        final: true,
        debutMs: debut,
        finMs: fin,
        ...(locuteur === "prospect" ? { interlocuteur: 1 } : {}),
      });
      if (locuteur === "prospect") derniereProspect = { mots, debut, fin };
      t = Math.max(t, fin) + entre(200, 1500);
    }
  }
  return flux;
}

function centile(v: number[], p: number): number {
  const t = [...v].sort((a, b) => a - b);
  return t[Math.min(t.length - 1, Math.ceil((p / 100) * t.length) - 1)];
}

const flux = appel(60 * 60 * 1000);
const finals = flux.filter((s) => s.final).length;
const passes = 10;
const durees: number[] = [];
// Best time of each final segment over the passes: what the work costs without the machine's noise.
const meilleures = new Array<number>(finals).fill(Infinity);
let segments = 0;
for (let passe = 0; passe < passes + 1; passe++) {
  const tr = new TranscriptLive({
    actif: () => true,
    declencheurs: { final() {}, objection() {}, compterQuestions: () => 0 },
  });
  let k = 0;
  for (const s of flux) {
    if (!s.final) {
      tr.recevoir(s);
      continue;
    }
    const t0 = performance.now();
    tr.recevoir(s);
    const dt = performance.now() - t0;
    // The first pass warms the JIT up.
    if (passe > 0) {
      durees.push(dt);
      meilleures[k] = Math.min(meilleures[k], dt);
    }
    k++;
  }
  segments = tr.segments.length;
}

const us = (ms: number) => `${(ms * 1000).toFixed(1)} µs`;
console.log(`appel de 60 min : ${finals} segments finals (${segments} gardés après le filtre d'écho), ${passes} passes`);
console.log(
  `par segment final, toutes mesures : p50 ${us(centile(durees, 50))}, p99 ${us(centile(durees, 99))}, max ${us(Math.max(...durees))}`,
);
console.log(
  `par segment final, meilleure de chaque : p50 ${us(centile(meilleures, 50))}, p99 ${us(centile(meilleures, 99))}, max ${us(Math.max(...meilleures))}`,
);
