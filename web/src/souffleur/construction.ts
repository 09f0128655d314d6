// The prompter state, built from the lifecycle's inputs. Pure: same inputs, same state. It runs on
// every send during a call (up to 8 times a second), so every walk of the transcript is bounded.
import type {
  AideEntree,
  AideSouffleur,
  DerouleEntree,
  EntreeSouffleur,
  EtatSouffleur,
  GuideSouffleur,
  NoticeEntree,
  NotificationSouffleur,
  PersonneCitee,
  SegmentEntree,
  StyleSouffleur,
} from "./contrat";

type Langue = "fr" | "en";
const TEXTES = {
  prospect: { fr: "Prospect", en: "Prospect" },
  autre: { fr: "Autre", en: "Other" },
  budget: { fr: "Budget", en: "Budget" },
  decideur: { fr: "Décideur", en: "Decision maker" },
  echeance: { fr: "Échéance", en: "Timeline" },
  douleur: { fr: "Douleur", en: "Pain" },
  metriques: { fr: "Vous {0}\u00a0% du temps de parole · {1}", en: "You {0}% of talk time · {1}" },
  aucuneQuestion: { fr: "aucune question posée", en: "no questions asked" },
  uneQuestion: { fr: " question posée", en: " question asked" },
  questions: { fr: " questions posées", en: " questions asked" },
  partage: {
    fr: "Le souffleur est visible dans l'écran partagé. Activez le mode discret pour le cacher au partage.",
    en: "The prompter shows in the shared screen. Turn discreet mode on to hide it from the share.",
  },
} satisfies Record<string, Record<Langue, string>>;

const MOTS_CITATION = 60;
const AIDES_MAX = 20;
const GROUPES_MAX = 10;
const TRANSITION_MS = 8000;

/** The settings' values, bounded, with their defaults. */
export function styleSouffleur(s: Partial<StyleSouffleur> | null | undefined): StyleSouffleur {
  const v = s ?? {};
  const nombre = (x: unknown, min: number, max: number, defaut: number) =>
    typeof x === "number" && Number.isFinite(x) ? Math.min(max, Math.max(min, x)) : defaut;
  return {
    theme: v.theme === "clair" || v.theme === "sombre" ? v.theme : "auto",
    tailleTexte: v.tailleTexte === "petit" || v.tailleTexte === "grand" ? v.tailleTexte : "moyen",
    echelle: nombre(v.echelle, 0.8, 1.5, 1),
    opacite: nombre(v.opacite, 60, 100, 100),
    uneLigne: v.uneLigne === true,
    masquerPartage: v.masquerPartage === true,
    discret: v.discret !== false,
  };
}

/** Index of the last segment starting at or before `tMs` (segments in time order), or -1. */
function dernierAvant(segments: SegmentEntree[], tMs: number): number {
  let bas = 0;
  let haut = segments.length - 1;
  let r = -1;
  while (bas <= haut) {
    const m = (bas + haut) >> 1;
    if (segments[m].debutMs <= tMs) {
      r = m;
      bas = m + 1;
    } else haut = m - 1;
  }
  return r;
}

const FIN_PHRASE = /[.!?…]["»”')\]]*$/;

/** Whole sentences from the end of `texte`, at most `max` words. */
export function finDePhrases(texte: string, max = MOTS_CITATION): string {
  const mots = texte.trim().split(/\s+/).filter(Boolean);
  const debut = Math.max(0, mots.length - max);
  // A cut inside a sentence, or a text that begins with "…", starts with a partial sentence.
  const partiel = debut > 0 ? !FIN_PHRASE.test(mots[debut - 1]) : mots.length > 0 && mots[0].startsWith("…");
  if (!partiel) return mots.slice(debut).join(" ");
  let k = debut;
  while (k < mots.length - 1 && !FIN_PHRASE.test(mots[k])) k++;
  if (k < mots.length - 1) return mots.slice(k + 1).join(" ");
  // One sentence longer than the limit: its end, marked as cut.
  return debut > 0 ? `…${mots.slice(debut).join(" ")}` : mots.join(" ");
}

/**
 * The other party's recent words at `tMs`: from the last final segment starting at or before it,
 * back to the nearest prospect segment, with the consecutive prospect segments of the same voice.
 */
export function motsRecents(segments: SegmentEntree[], tMs: number, prenom: string): PersonneCitee | null {
  let i = dernierAvant(segments, tMs);
  while (i >= 0 && segments[i].locuteur !== "prospect") i--;
  if (i < 0) return null;
  const voix = segments[i].interlocuteur ?? 1;
  const textes: string[] = [];
  let mots = 0;
  // Words beyond the kept ones cannot change the result: stop gathering once there are enough.
  for (let k = i; k >= 0 && mots <= MOTS_CITATION; k--) {
    const s = segments[k];
    if (s.locuteur !== "prospect" || (s.interlocuteur ?? 1) !== voix) break;
    textes.push(s.texte);
    mots += s.texte.split(/\s+/).length;
  }
  const texte = finDePhrases(textes.reverse().join(" "));
  if (!texte) return null;
  return { qui: voix > 1 ? `${prenom} ${voix}` : prenom, texte };
}

function texteDe(x: unknown, cle: string): string {
  if (!x || typeof x !== "object") return "";
  const v = (x as Record<string, unknown>)[cle];
  return typeof v === "string" ? v : "";
}

/** The last help items in time order (equal times: older first), with their quotes and targets. */
function aides(e: EntreeSouffleur, prenom: string): AideSouffleur[] {
  // Items are kept newest first: reversed, a stable sort keeps the older one first on equal times.
  const tri = [...e.aides].reverse().sort((a, b) => a.tMs - b.tMs);
  const noms = new Map((e.grille ?? []).map((i) => [i.id, i.nom]));
  return tri.slice(-AIDES_MAX).map((a: AideEntree) => {
    const r: AideSouffleur = { ...a };
    if (a.tache === "objection") {
      const dit = motsRecents(e.transcript, a.tMs, prenom);
      const objection = texteDe(a.resultat, "objection");
      if (dit) r.citation = dit;
      else if (objection) r.citation = { qui: prenom, texte: objection };
    }
    if (a.tache === "questions" && e.grille) {
      const q = (a.resultat as { questions?: unknown } | undefined)?.questions;
      if (Array.isArray(q)) r.pour = q.map((x) => noms.get(texteDe(x, "pour")) ?? "");
    }
    return r;
  });
}

/** The first sentence of at least 6 words, cut at 160 characters. */
function premierePhrase(texte: unknown): string {
  if (typeof texte !== "string") return "";
  const phrases = texte.match(/[^.!?…]+[.!?…]*/g) ?? [];
  for (const brute of phrases) {
    const p = brute.trim();
    if (p.split(/\s+/).filter(Boolean).length >= 6) return p.length > 160 ? `${p.slice(0, 159).trimEnd()}…` : p;
  }
  return "";
}

function fiche(e: EntreeSouffleur): EtatSouffleur["fiche"] {
  const c = e.contact;
  if (!c) return null;
  const actuel = e.appel?.id;
  let dernier: EntreeSouffleur["appels"][number] | null = null;
  for (const a of e.appels) {
    if (a.contactId !== c.id || a.id === actuel || !a.debut || a.statut === "en_cours") continue;
    if (!dernier || a.debut > (dernier.debut ?? "")) dernier = a;
  }
  let dit = "";
  if (dernier) {
    const an = dernier.analyse as { resume?: unknown; crm?: { resumeInteraction?: unknown } } | null | undefined;
    dit = premierePhrase(an?.resume) || premierePhrase(an?.crm?.resumeInteraction);
  } else {
    let derniere: EntreeSouffleur["interactions"][number] | null = null;
    for (const i of e.interactions) {
      if (i.contactId !== c.id || i.type === "appel" || !i.resume) continue;
      if (!derniere || i.date > derniere.date) derniere = i;
    }
    dit = premierePhrase(derniere?.resume);
  }
  const score = dernier?.analyse?.score;
  const nom = [c.prenom, c.nom].filter(Boolean).join(" ").trim();
  return {
    contactId: c.id,
    nom: nom || c.societe || "",
    poste: c.poste ?? "",
    societe: c.societe ?? "",
    etape: e.etapesPipeline.find((x) => x.id === c.etape)?.label ?? c.etape ?? "",
    dernierAppelId: dernier?.id ?? null,
    dernierAppelDate: dernier?.debut ?? null,
    dernierScore: typeof score === "number" ? Math.round(score) : null,
    ditLaDerniereFois: dit,
    budget: c.champs?.budget ?? "",
    decideur: c.champs?.decideur ?? "",
    echeance: c.champs?.echeance ?? "",
  };
}

/** The current step: the one given, else the first unticked, else the last. */
function indexCourante(d: DerouleEntree): number {
  let i = d.etapes.findIndex((s) => s.id === d.courante);
  if (i < 0) i = d.etapes.findIndex((s) => !d.cochees.includes(s.id));
  return i < 0 ? d.etapes.length - 1 : i;
}

/** The guidance line for the current step; null outside the guided mode, in meetings, without flow. */
export function ligneGuide(e: EntreeSouffleur): GuideSouffleur | null {
  const d = e.deroule;
  if (e.modeAide !== "guide" || e.reunion || !d || d.etapes.length === 0) return null;
  const i = indexCourante(d);
  const etape = d.etapes[i];
  const ligne = (genre: GuideSouffleur["genre"], texte = ""): GuideSouffleur => ({
    etapeId: etape.id,
    etapeNom: etape.nom,
    numero: i + 1,
    total: d.etapes.length,
    genre,
    texte,
  });
  const transition = etape.transition?.trim();
  if (transition && d.changementMs !== null && e.tMs >= d.changementMs && e.tMs - d.changementMs < TRANSITION_MS)
    return ligne("transition", transition);
  if (!d.prochaineEtapeDatee && d.etapes.every((s) => d.cochees.includes(s.id))) return ligne("fin", d.creneau);
  const proposee = d.questionProposee?.etapeId === etape.id ? d.questionProposee.texte.trim() : "";
  if (proposee) return ligne("question", proposee);
  const faites = new Set([...d.questionsCochees, ...(d.questionsIgnorees ?? [])]);
  const libre = (etape.questions ?? []).find((q, k) => q.trim() && !faites.has(`${etape.id}#${k}`));
  if (libre) return ligne("question", libre.trim());
  if (etape.objectif?.trim()) return ligne("objectif", etape.objectif.trim());
  return ligne("etape");
}

/** Durations of the end panel: minutes under an hour, then hours and two-digit minutes. */
export function dureeTexte(secondes: number): string {
  const min = Math.max(1, Math.round(secondes / 60));
  if (min < 60) return `${min} min`;
  const h = Math.floor(min / 60);
  const m = min % 60;
  return m ? `${h} h ${String(m).padStart(2, "0")}` : `${h} h`;
}

function metriques(m: NonNullable<EntreeSouffleur["fin"]>["metriques"], l: Langue): string | null {
  if (!m || !(m.dureeSec > 0)) return null;
  const part = Math.min(100, Math.max(0, Math.round(m.partVous)));
  const n = Math.max(0, Math.round(m.questionsVous));
  const questions = n === 0 ? TEXTES.aucuneQuestion[l] : `${n}${n === 1 ? TEXTES.uneQuestion[l] : TEXTES.questions[l]}`;
  return TEXTES.metriques[l].replace("{0}", String(part)).replace("{1}", questions);
}

function notification(n: NoticeEntree): NotificationSouffleur {
  return { id: `${n.genre}|${n.cle}`, texte: n.texte, ia: n.genre === "conseil" };
}

const LIBELLES_CHAMPS = ["budget", "decideur", "echeance", "douleur"] as const;

export function construireEtatSouffleur(e: EntreeSouffleur): EtatSouffleur {
  const l = e.langue;
  const prenom = e.contact?.prenom?.trim() || TEXTES.prospect[l];
  const enAppel = e.etat === "enCours" || e.etat === "pause";
  const actif = enAppel || e.etat === "connexion";
  const categorie = (id: string) => e.categories.find((c) => c.id === id)?.label ?? TEXTES.autre[l];
  const listeAides = aides(e, prenom);

  const carte = e.carte;
  const objectionDemandee =
    carte !== null && e.aides.some((a) => a.tache === "objection" && (a.statut === "enCours" || a.tMs >= carte.tMs));
  const d = e.deroule;
  const brief = e.appel?.brief;
  const fin = e.fin;
  const carteContact = fiche(e);
  const groupes = e.groupes.slice(-GROUPES_MAX);

  return {
    etat: e.etat,
    chrono: e.chrono,
    niveaux: e.niveaux,
    prenom,
    objectif: e.appel?.objectif ?? "",
    objectifMesurable: brief?.objectifMesurable ?? "",
    pointsBrief: (brief?.pointsCles ?? []).slice(0, 3),
    etape:
      d && d.etapes.length > 0
        ? {
            nom: d.etapes[indexCourante(d)].nom,
            phase: d.phase,
            couvertes: `${d.etapes.filter((s) => d.cochees.includes(s.id)).length}/${d.etapes.length}`,
            rappel: d.rappel,
          }
        : null,
    coaching: enAppel ? e.notices.map((n) => n.texte).join(" · ") : "",
    detection: carte ? { tMs: carte.tMs, categorie: carte.categorie, libelle: categorie(carte.categorie) } : null,
    attente: carte && !objectionDemandee ? motsRecents(e.transcript, e.tMs, prenom) : null,
    aides: listeAides,
    propositions: e.propositions.map((p) => ({
      id: p.id,
      libelle:
        p.nomItem ||
        ((LIBELLES_CHAMPS as readonly string[]).includes(p.champ)
          ? TEXTES[p.champ as (typeof LIBELLES_CHAMPS)[number]][l]
          : p.champ),
      valeur: p.valeur,
      extrait: p.extrait,
    })),
    fiche: carteContact,
    notes: e.notes.length,
    moment: e.momentsMarques.length
      ? { id: e.momentsMarques[e.momentsMarques.length - 1].id, tMs: e.momentsMarques[e.momentsMarques.length - 1].tMs }
      : null,
    transcription: e.transcription,
    erreur: e.erreur,
    simule: e.simule,
    enregistrement: e.etat === "termine" && !fin,
    enregistre: e.enregistre,
    enregistrementAbsent: e.enregistrementAbsent,
    fin: fin
      ? {
          appelId: fin.appelId,
          sousTitre: [carteContact?.nom ?? "", dureeTexte(fin.secondes)].filter(Boolean).join(" · "),
          metriques: metriques(fin.metriques, l),
          recap: fin.recap,
          enCours: fin.enCours,
          erreur: fin.erreur,
          prochaineEtape: fin.prochaineEtape,
          score: typeof fin.score === "number" ? Math.round(fin.score) : null,
          secondes: fin.secondes,
          duree: dureeTexte(fin.secondes),
          objections: [...fin.objections]
            .sort((a, b) => a.tMs - b.tMs)
            .map((o) => ({ libelle: categorie(o.categorie), extrait: o.extrait ?? "" })),
        }
      : null,
    style: styleSouffleur(e.style),
    touches: e.toucheAlt ? ["Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3"] : ["Ctrl+1", "Ctrl+2", "Ctrl+3"],
    avis: e.connecte && !e.simule,
    flottant: e.flottant,
    murmur: true,
    groupes: groupes.map((g, i) => ({ ...g, enCours: e.murmurEnCours && i === groupes.length - 1 })),
    murmurEnCours: e.murmurEnCours,
    oubli: e.oubli,
    notifications: enAppel
      ? {
          bulle: e.bulle ? notification(e.bulle) : null,
          rangees: e.notices.filter((n) => !e.bulle || n.genre !== e.bulle.genre || n.cle !== e.bulle.cle).map(notification),
        }
      : { bulle: null, rangees: [] },
    modeAppel: { reunion: e.reunion, differe: e.differe, rattrapage: e.rattrapage, partVous: e.differe ? e.partVous : null },
    visibleDansPartage: actif && e.visibleDansPartage ? { conseil: TEXTES.partage[l] } : null,
    guide: ligneGuide(e),
    visite: null,
    prospection: null,
  };
}
