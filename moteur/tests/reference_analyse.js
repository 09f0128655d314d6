// The analysis's scoring rules written in plain JavaScript: reads generated cases (JSON file given as
// argument), writes the results as JSON on stdout. The Engine must give the same numbers.
"use strict";
const fs = require("fs");
const cas = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const borne = (x, a, b) => Math.min(b, Math.max(a, x));

function scoreExpress(met, detections, aides, moments) {
  const m = Math.max(1, (met.dureeSec || 0) / 60);
  const pv = met.partVous == null ? 50 : met.partVous;
  const ecoute = pv >= 30 && pv <= 45 ? 30 : pv > 45 ? Math.max(0, 30 - (pv - 45)) : Math.max(10, 30 - (30 - pv));
  const decouverte = Math.min(30, ((met.questionsVous || 0) / m / 0.5) * 30);
  const mono = met.plusLongMonologueSec || 0;
  const monologue = mono <= 60 ? 12 : Math.max(0, (12 * (180 - mono)) / 120);
  const echanges = Math.min(8, ((met.nbEchanges || 0) / m / 2) * 8);
  const objections = detections === 0 ? 20 : 10 + 10 * Math.min(1, aides / detections);
  const bonus = Math.min(5, 2.5 * moments);
  let s = ecoute + decouverte + monologue + echanges + objections + bonus;
  if ((met.dureeSec || 0) < 60 || (met.nbEchanges || 0) < 2) s = Math.min(s, 50);
  return Math.round(borne(s, 0, 100));
}

const POIDS = { decouverte: 0.2, engagement: 0.15, valeur: 0.2, ecoute: 0.15, objections: 0.15, closing: 0.15 };
function plafonds(a, met) {
  const d = {};
  for (const k in POIDS) d[k] = Math.round(borne(Number(a.dimensions[k]), 0, 100));
  if (met.questionsVous === 0 && d.decouverte > 30) d.decouverte = 30;
  if (met.partVous > 80 && d.ecoute > 40) d.ecoute = 40;
  if (!a.datee && d.closing > 40) d.closing = 40;
  let s = 0, w = 0;
  for (const k in POIDS) { s += d[k] * POIDS[k]; w += POIDS[k]; }
  const max = Math.min(100, Math.round(s / w + 10));
  let score = Math.round(borne(a.score, 0, 100));
  if (score > max) score = max;
  return { score, sentiment: Math.round(borne(a.sentiment, -1, 1) * 100) / 100 };
}

function avecFramework(c, d, q, p) {
  if (d == null && q == null) return c;
  const vals = [d, q].filter((x) => x != null);
  const f = Math.round(vals.reduce((a, b) => a + b, 0) / vals.length);
  return Math.round(((100 - p) * c + p * f) / 100);
}

process.stdout.write(JSON.stringify({
  express: cas.express.map((x) => scoreExpress(...x)),
  plafonds: cas.plafonds.map((x) => plafonds(x.analyse, x.met)),
  framework: cas.framework.map((x) => avecFramework(...x)),
}));
