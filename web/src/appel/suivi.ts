// Coaching of a running sales call: the notices and the bubble, the silent follow-up on its
// cadence, the contact fields heard in the other party's words, and the dated next step.
import { signal } from "@preact/signals";
import type { SegmentTranscript } from "../transcription";
import { Bulles, notices, type Notice } from "./coaching";
import type { CycleAppel } from "./cycle";
import { JOINDRE_MS, objet, texte, type Proposition } from "./types";

export class SuiviAppel {
  readonly coaching = signal<{ bulle: Notice | null; rangees: Notice[] }>({ bulle: null, rangees: [] });
  readonly propositions = signal<Proposition[]>([]);
  private bulles = new Bulles();
  private suivi = { enCours: false, dernierMs: 0, mots: 0, tours: 0, rappel: "" };
  private conseil: { texte: string; tMs: number } | null = null;
  private prochaineEtapeTexte: string | null = null;
  private partAffichee = false;
  private propositionsEcartees = new Set<string>();
  private numeroProposition = 0;
  private cochees = new Set<string>();
  private auto = new Set<string>();
  private decochees = new Set<string>();
  private enCours: string | null = null;

  constructor(private readonly c: CycleAppel) {}

  /** Everything here lives for one call. */
  reinitialiser(): void {
    this.coaching.value = { bulle: null, rangees: [] };
    this.propositions.value = [];
    this.bulles.reinitialiser();
    this.suivi = { enCours: false, dernierMs: 0, mots: 0, tours: 0, rappel: "" };
    this.conseil = null;
    this.prochaineEtapeTexte = null;
    this.partAffichee = false;
    this.propositionsEcartees.clear();
    this.numeroProposition = 0;
    this.cochees.clear();
    this.auto.clear();
    this.decochees.clear();
    this.enCours = null;
  }

  // ---- Coaching and follow-up -----------------------------------------------------------------

  /** A final segment: contact fields from the other party, and a dated next step from anyone. */
  surFinal(s: SegmentTranscript): void {
    if (s.locuteur === "prospect") void this.detecterQualification(s);
    if (!this.prochaineEtapeTexte && this.c.infos.vente && !this.c.infos.differe) void this.detecterProchaineEtape(s);
  }

  /** Budget, decision maker and deadline heard from the other party become proposals for the contact. */
  private async detecterQualification(s: SegmentTranscript): Promise<void> {
    const contact = this.c.contact();
    if (!contact) return;
    const gen = this.c.generation;
    const options = { prenom: (s.interlocuteur ?? 1) === 1 ? (contact.prenom ?? "") : "" };
    const lire = async (t: string) => {
      try {
        const r = await this.c.d.moteur("detecterQualification", t, options);
        return Array.isArray(r) ? r.map(objet) : [];
      } catch {
        return [];
      }
    };
    let faits = await lire(s.texte);
    const avant = this.c.aidesAppel.precedentFinal(s);
    if (
      !faits.length &&
      avant?.locuteur === "prospect" &&
      (avant.interlocuteur ?? 1) === (s.interlocuteur ?? 1) &&
      s.debutMs - avant.finMs < JOINDRE_MS
    )
      faits = await lire(`${avant.texte} ${s.texte}`);
    if (gen !== this.c.generation) return;
    for (const f of faits) {
      const champ = texte(f.champ) || texte(f.type);
      const valeur = texte(f.valeur).trim();
      if (!valeur || (champ !== "budget" && champ !== "decideur" && champ !== "echeance")) continue;
      const cle = `${champ}|${valeur.toLowerCase()}`;
      const actuel = this.c.contact()?.champs?.[champ];
      if (this.propositionsEcartees.has(cle) || actuel === valeur) continue;
      if (this.propositions.value.some((p) => p.champ === champ && p.valeur === valeur)) continue;
      const p: Proposition = {
        id: `q${++this.numeroProposition}`,
        champ,
        valeur,
        extrait: texte(f.extrait) || s.texte,
        tMs: s.debutMs,
      };
      this.propositions.value = [...this.propositions.value.filter((x) => x.champ !== champ), p].slice(-3);
    }
  }

  /** The proposal goes into the contact's field. */
  accepterProposition(id: string): void {
    const p = this.propositions.value.find((x) => x.id === id);
    const contact = this.c.contact();
    if (!p) return;
    this.ignorerProposition(id);
    if (contact) this.c.d.maj("contacts", contact.id, { champs: { ...(contact.champs ?? {}), [p.champ]: p.valeur } });
  }

  ignorerProposition(id: string): void {
    const p = this.propositions.value.find((x) => x.id === id);
    if (!p) return;
    this.propositionsEcartees.add(`${p.champ}|${p.valeur.toLowerCase()}`);
    this.propositions.value = this.propositions.value.filter((x) => x.id !== id);
  }

  private notificationsSouffleur(): { tempsParole: boolean; prochaineEtape: boolean; conseilsIA: boolean } {
    const n = objet(this.c.reglagesSouffleur().notifications);
    const vrai = (v: unknown) => v !== false && v !== "false" && v !== 0;
    return { tempsParole: vrai(n.tempsParole), prochaineEtape: vrai(n.prochaineEtape), conseilsIA: vrai(n.conseilsIA) };
  }

  private async detecterProchaineEtape(s: SegmentTranscript): Promise<void> {
    if (!this.notificationsSouffleur().prochaineEtape) return;
    const gen = this.c.generation;
    const debut = this.c.record()?.debut ?? new Date(this.c.maintenant()).toISOString();
    const jourAppel = debut.slice(0, 10);
    const avant = this.c.aidesAppel.precedentFinal(s);
    const essais = [s.texte];
    if (avant && s.debutMs - avant.finMs < 15000) essais.push(`${avant.texte} ${s.texte}`);
    for (const t of essais) {
      if (!parleDeSeRevoir(t)) continue;
      let jour: string | null = null;
      try {
        jour = await this.c.d.moteur("resoudreEcheance", t, debut);
      } catch {
        jour = null;
      }
      if (gen !== this.c.generation) return;
      if (typeof jour === "string" && jour > jourAppel) {
        this.prochaineEtapeTexte = t;
        return;
      }
    }
  }

  majCoaching(): void {
    const t = this.c.tMs();
    const liste = notices({
      langue: this.c.l(),
      maintenantMs: t,
      segments: this.c.transcript.segments,
      derniereQuestionMs: this.c.transcript.derniereQuestionMs,
      guide: this.c.modeAide() === "guide",
      reglages: this.notificationsSouffleur(),
      partAffichee: this.partAffichee,
      questionProposee: null,
      questionEtape: this.questionEtape(),
      prochaineEtapeDatee: this.prochaineEtapeTexte !== null,
      seuilProchaineEtapeMs: this.c.rdv?.fin ? Math.max(this.c.rdv.fin - this.c.rdv.debut - 300000, 120000) : 1500000,
      conseil: this.conseil,
      date: new Date(this.c.maintenant()),
    });
    this.partAffichee = liste.some((n) => n.genre === "partParole");
    this.coaching.value = this.bulles.mettreAJour(liste, t);
  }

  /** The ids of the steps of the call's flow, in order. */
  private etapes(): string[] {
    const e = this.c.processAppel?.etapes;
    return Array.isArray(e) ? e.map((x) => texte(objet(x).id)).filter(Boolean) : [];
  }

  /** The current step: the one in progress if not ticked, else the first unticked, else the last. */
  etapeCourante(): Record<string, unknown> | null {
    const e = this.c.processAppel?.etapes;
    const etapes = Array.isArray(e) ? e.map(objet).filter((x) => texte(x.id)) : [];
    const enCours = this.enCours;
    return (
      (enCours && !this.cochees.has(enCours) ? etapes.find((x) => x.id === enCours) : undefined) ??
      etapes.find((x) => !this.cochees.has(texte(x.id))) ??
      etapes[etapes.length - 1] ??
      null
    );
  }

  /** The question to suggest for the current step: its second one (the first when it has only one). */
  private questionEtape(): string | null {
    const q = this.etapeCourante()?.questions;
    const liste = Array.isArray(q) ? q.filter((x): x is string => typeof x === "string" && !!x.trim()) : [];
    return liste[1] ?? liste[0] ?? null;
  }

  /** Steps ticked so far, in the flow's order. */
  get etapesCochees(): string[] {
    return this.etapes().filter((id) => this.cochees.has(id));
  }

  private ecrireEtapes(): void {
    this.c.majAppel({
      etapesCochees: [...this.cochees].sort(),
      suivi: {
        tempsAuto: [...this.auto].sort(),
        rappel: this.suivi.rappel,
        levier: null,
        tours: this.suivi.tours,
      },
    });
  }

  /** A step ticked or un-ticked by hand; a step un-ticked by hand is never ticked again by the follow-up. */
  cocherEtape(id: string, coche: boolean): void {
    if (!this.etapes().includes(id) || this.cochees.has(id) === coche) return;
    if (coche) this.cochees.add(id);
    else {
      this.cochees.delete(id);
      this.auto.delete(id);
      this.decochees.add(id);
    }
    this.ecrireEtapes();
  }

  /** Each second: the silent follow-up when something is left to track or an advice may be given. */
  async suiviSiDu(): Promise<void> {
    if (this.suivi.enCours || !this.c.record()) return;
    const t = this.c.tMs();
    const etapes = this.etapes();
    const suivre = etapes.length > 0 && etapes.some((id) => !this.cochees.has(id));
    const conseilPermis = this.notificationsSouffleur().conseilsIA && (!this.conseil || t - this.conseil.tMs >= 300000);
    if (!suivre && !conseilPermis) return;
    const vitesse = Math.min(1, Math.max(0.01, this.c.vitesse()));
    if (t - this.suivi.dernierMs < (suivre ? 90000 : 300000) * vitesse) return;
    const mots = this.c.transcript.segments.reduce((n, s) => n + s.texte.split(/\s+/).filter(Boolean).length, 0);
    if (mots < this.suivi.mots + 40) return;
    const gen = this.c.generation;
    this.suivi.enCours = true;
    this.suivi.dernierMs = t;
    this.suivi.mots = mots;
    try {
      const base = await this.c.aidesAppel.payload("suivi", "", null);
      const payload = { ...base, tempsFaits: [...this.cochees].sort(), dureeMs: t, conseilPermis };
      const r = this.c.demo.value
        ? { resultat: objet(await this.c.d.moteur("reponseDemo", "suivi", payload)), modele: "", demo: true }
        : await this.c.d.generer("suivi", payload, this.c.aidesAppel.optionsGenerer());
      if (gen !== this.c.generation) return;
      const n = objet(
        await this.c.d.moteur("normaliserSuivi", r.resultat, {
          framework: this.c.processAppel,
          conseil: conseilPermis,
          question: false,
        }),
      );
      if (gen !== this.c.generation) return;
      for (const id of Array.isArray(n.tempsFaits) ? n.tempsFaits : [])
        if (typeof id === "string" && etapes.includes(id) && !this.cochees.has(id) && !this.decochees.has(id)) {
          this.cochees.add(id);
          this.auto.add(id);
        }
      if (typeof n.tempsEnCours === "string" && etapes.includes(n.tempsEnCours)) this.enCours = n.tempsEnCours;
      const conseil = objet(n.conseil);
      const txt = texte(conseil.texte) || texte(n.conseil);
      if (txt && conseilPermis) this.conseil = { texte: txt, tMs: this.c.tMs() };
      if (texte(n.rappel)) this.suivi.rappel = texte(n.rappel);
      this.suivi.tours++;
      this.ecrireEtapes();
    } catch {
      // The call goes on with what was known.
    } finally {
      if (gen === this.c.generation) this.suivi.enCours = false;
    }
  }

  /** The step the follow-up says is in progress, or null. */
  get etapeEnCours(): string | null {
    return this.enCours;
  }

  /** The dated next step heard during the call, else the recap's. */
  prochaineEtape(): string | null {
    if (this.prochaineEtapeTexte) return this.prochaineEtapeTexte;
    const r = objet(this.c.aides.value.find((a) => a.tache === "recap" && a.statut === "ok")?.resultat);
    return texte(r.prochaineEtape) || null;
  }

  /** The follow-up's reminder of the call, for the prompter. */
  get rappel(): string {
    return this.suivi.rappel;
  }
}

const MOTS_REVOIR = [
  "rendez-vous",
  "rendez vous",
  "rdv",
  "rappel",
  "rappelle",
  "rappeler",
  "rappelons",
  "rappellez",
  "rappellerai",
  "caler",
  "calons",
  "calez",
  "cale",
  "calerai",
  "bloquer",
  "bloquons",
  "bloquez",
  "bloque",
  "invitation",
  "demo",
  "demonstration",
  "un point",
  "faire le point",
  "reunion",
  "visio",
  "creneau",
  "prochain appel",
  "prochain echange",
  "prochain rendez-vous",
  "prochain point",
  "signature",
  "signer",
  "meeting",
  "meet",
  "call",
  "follow-up",
  "follow up",
  "catch up",
  "schedule",
  "book",
  "invite",
  "slot",
  "sync",
  "sign",
  "talk again",
  "speak again",
  "reconnect",
];
const VERBES_ON_SE = ["voit", "parle", "cale", "retrouve", "rappelle", "capte", "fait"];

/** The sentence speaks of meeting or talking again. */
export function parleDeSeRevoir(t: string): boolean {
  const n = ` ${t
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[’‘]/g, "'")
    .replace(/[^a-z0-9'-]+/g, " ")
    .trim()} `;
  const mot = (m: string) => n.includes(` ${m} `);
  if (MOTS_REVOIR.some(mot)) return true;
  if (/ recontact[a-z]*/.test(n)) return true;
  return VERBES_ON_SE.some((v) => mot(`on se ${v}`) || mot(`on se re${v}`) || mot(`on se r${v}`));
}
