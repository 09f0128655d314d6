// Page text benchmark: HTML to text of a 3 MB company page (navigation, scripts, styles, comments,
// sections of paragraphs and lists, tables, references), then of a 3 MB page written to be slow
// (thousands of unclosed tags, scripts and comments). Goal: under 100 ms per page.
// Run: cd web && npx vite-node ../bench/site.ts
import { texteDePage } from "../web/src/site/texte";

const VOCABULAIRE = (
  "solution logiciel équipe client contrat offre service qualité industrie mesure laboratoire " +
  "innovation projet accompagnement expertise réseau sécurité données performance conseil formation " +
  "le la les un une des et ou pour avec dans sur nous vous votre notre depuis plus"
).split(" ");

let graine = 11;
function aleatoire(): number {
  graine = (graine * 1103515245 + 12345) & 0x7fffffff;
  return graine / 0x7fffffff;
}
const entre = (a: number, b: number) => a + Math.floor(aleatoire() * (b - a + 1));
const phrase = (n: number) => Array.from({ length: n }, () => VOCABULAIRE[entre(0, VOCABULAIRE.length - 1)]).join(" ");

const TAILLE = 3_000_000;

function pageEntreprise(): string {
  const p: string[] = [
    '<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>Acme &ndash; Mesure</title>',
    '<meta name="description" content="Acme fabrique des instruments de mesure &amp; des logiciels.">',
    "<style>body{margin:0}.carte{padding:1rem}</style><script>window.dataLayer=[];</script></head><body>",
  ];
  let n = p.join("").length;
  for (let i = 0; n < TAILLE; i++) {
    const bloc =
      `<nav class="menu"><ul>${Array.from({ length: 8 }, (_, k) => `<li><a href="/rubrique-${k}">${phrase(2)}</a></li>`).join("")}</ul></nav>` +
      `<section class="s${i}"><h2>${phrase(4)}</h2><!-- bloc ${i} --><div class="carte">` +
      `<p>${phrase(entre(20, 60))} &eacute;t&eacute; &laquo;${phrase(3)}&raquo; &#8217;&#x2014;</p>` +
      `<ul>${Array.from({ length: 4 }, () => `<li><span>${phrase(entre(3, 8))}</span></li>`).join("")}</ul>` +
      `<table><tr><td>${phrase(2)}</td><td>${entre(1, 9999)} &euro;</td></tr></table>` +
      `<script type="application/ld+json">{"@type":"Thing","name":"${phrase(3)}"}</script>` +
      `<svg viewBox="0 0 10 10"><path d="M0 0L10 10"/></svg><br/></div></section>` +
      (i % 20 === 0 ? `<footer><p>${phrase(12)}</p></footer>` : "");
    p.push(bloc);
    n += bloc.length;
  }
  p.push("</body></html>");
  return p.join("");
}

function pageLente(): string {
  const motifs = ["<script>x", "<a", "<!--", '<meta name="description"', "<nav>", "&amp;", "<p>texte "];
  const p: string[] = [];
  for (let n = 0; n < TAILLE;) {
    const m = motifs[entre(0, motifs.length - 1)] + phrase(2);
    p.push(m);
    n += m.length;
  }
  return p.join("");
}

function centile(v: number[], q: number): number {
  const t = [...v].sort((a, b) => a - b);
  return t[Math.min(t.length - 1, Math.ceil((q / 100) * t.length) - 1)];
}

const ms = (x: number) => `${x.toFixed(1)} ms`;
// Wall time, and the process's CPU time: on a machine shared with other work the CPU time is the
// figure to compare with the goal.
for (const [nom, html] of [
  ["page d'entreprise", pageEntreprise()],
  ["page écrite pour être lente", pageLente()],
] as const) {
  for (let i = 0; i < 5; i++) texteDePage(html);
  const durees: number[] = [];
  const cpu: number[] = [];
  let texte = "";
  for (let i = 0; i < 30; i++) {
    const t0 = performance.now();
    const c0 = process.cpuUsage();
    texte = texteDePage(html);
    const c = process.cpuUsage(c0);
    durees.push(performance.now() - t0);
    cpu.push((c.user + c.system) / 1000);
  }
  console.log(
    `${nom} de ${(html.length / 1e6).toFixed(1)} Mo -> ${(texte.length / 1e3).toFixed(0)} k caractères : ` +
      `temps p50 ${ms(centile(durees, 50))}, meilleur ${ms(Math.min(...durees))} ; ` +
      `CPU p50 ${ms(centile(cpu, 50))}, p90 ${ms(centile(cpu, 90))} (objectif < 100 ms)`,
  );
}
