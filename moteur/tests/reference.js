// Reference results computed by JavaScript itself for the exactness tests: reads a JSON file of
// cases, writes the JavaScript results as JSON on stdout. The time zone comes from TZ.
"use strict";
const fs = require("fs");
const cas = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));

// Cut to n code units without leaving half of a surrogate pair.
function couper(s, n) {
  let r = s.slice(0, n);
  const d = r.charCodeAt(r.length - 1);
  const e = s.charCodeAt(n);
  if (r.length === n && d >= 0xd800 && d <= 0xdbff && e >= 0xdc00 && e <= 0xdfff) r = r.slice(0, -1);
  return r;
}
const sansAccents = (s) => s.normalize("NFD").replace(/[\u0300-\u036f]/g, "");
const aplatir = (s) =>
  sansAccents(s).toLowerCase().replace(/[\u2018\u2019\u02bc]/g, "'").replace(/\s+/g, " ").trim();
const jour = (d) =>
  String(d.getFullYear()).padStart(4, "0") + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" +
  String(d.getDate()).padStart(2, "0");

const sortie = {};
sortie.textes = (cas.textes || []).map(({ s, n }) => ({
  longueur: s.length,
  coupe: couper(s, n),
  rogne: s.trim(),
  mots: s.split(/\s+/).filter(Boolean),
  simples: s.replace(/\s+/g, " ").trim(),
  minuscules: s.toLowerCase(),
  majuscules: s.toUpperCase(),
  sansAccents: sansAccents(s),
  aplati: aplatir(s),
}));
sortie.tri = (cas.tri || []).map((l) => [...l].sort((a, b) => a.localeCompare(b, "fr")));
sortie.nombres = (cas.nombres || []).map(({ x, f }) => ({
  round: String(Math.round(x)),
  fixed: x.toFixed(f),
  texte: String(x),
}));
sortie.chaines = (cas.chaines || []).map((s) => ({
  nombre: String(Number(s)),
  flottant: String(parseFloat(s)),
  entier: String(parseInt(s, 10)),
  entier16: String(parseInt(s, 16)),
}));
sortie.json = (cas.json || []).map((t) => {
  try {
    return { ok: true, texte: JSON.stringify(JSON.parse(t)), indente: JSON.stringify(JSON.parse(t), null, 2) };
  } catch (e) {
    return { ok: false };
  }
});
sortie.instants = (cas.instants || []).map((ms) => {
  const d = new Date(ms);
  return {
    jour: jour(d),
    iso: d.toISOString(),
    champs: [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds(), d.getDay()],
  };
});
sortie.locales = (cas.locales || []).map(([a, m, j, h, mi]) => new Date(a, m - 1, j, h, mi, 0, 0).getTime());
sortie.dates = (cas.dates || []).map((t) => {
  const v = Date.parse(t);
  return Number.isNaN(v) ? null : v;
});
sortie.regex = (cas.regex || []).map(({ motif, drapeaux, sujet, remplacement }) => {
  const re = new RegExp(motif, drapeaux);
  const g = new RegExp(motif, drapeaux.includes("g") ? drapeaux : drapeaux + "g");
  const m = new RegExp(motif, drapeaux.replace("g", "")).exec(sujet);
  return {
    test: new RegExp(motif, drapeaux.replace("g", "")).test(sujet),
    exec: m ? { index: m.index, groupes: [...m].map((x) => (x === undefined ? null : x)) } : null,
    toutes: [...sujet.matchAll(g)].map((x) => x.index),
    remplace: sujet.replace(re, remplacement),
    decoupe: sujet.split(new RegExp(motif, drapeaux.replace("g", ""))).map((x) => (x === undefined ? "" : x)),
  };
});
process.stdout.write(JSON.stringify(sortie));
