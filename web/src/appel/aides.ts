// Live help of a call: the four requests with their streamed answers, the objections spotted in
// the other party's words, and the automatic answer to them in guide mode.
import { signal } from "@preact/signals";
import type { SegmentTranscript } from "../transcription";
import type { CycleAppel } from "./cycle";
import { decider } from "./objection";
import { TEXTES } from "./textes";
import {
  message,
  objet,
  texte,
  CARTE_OBJECTION_MS,
  DOUBLON_DETECTION_MS,
  JOINDRE_MS,
  TACHES,
  TACHES_REUNION,
  type Aide,
  type Detection,
  type ResultatAide,
  type Tache,
} from "./types";

export class AidesAppel {
  readonly aides = signal<Aide[]>([]);
  readonly detections = signal<Detection[]>([]);
  readonly carteObjection = signal<Detection | null>(null);
  /** The call context loaded from the Engine at the start. */
  contexte: Record<string, unknown> | null = null;
  private enCoursParTache = new Map<Tache, { id: string; ctrl: AbortController }>();
  private auto: { enAttente: Detection | null; traitees: Set<number>; lancees: number[] } = {
    enAttente: null,
    traitees: new Set(),
    lancees: [],
  };
  private rattrapages = 0;

  constructor(private readonly c: CycleAppel) {}

  /** Everything here lives for one call. */
  reinitialiser(): void {
    this.aides.value = [];
    this.detections.value = [];
    this.carteObjection.value = null;
    this.auto = { enAttente: null, traitees: new Set(), lancees: [] };
    this.contexte = null;
  }

  /** End of the call: running requests are aborted and their items dropped. */
  arreter(): void {
    for (const { ctrl } of this.enCoursParTache.values()) ctrl.abort();
    this.enCoursParTache.clear();
    this.aides.value = this.aides.value.filter((a) => a.statut !== "enCours");
    this.auto.enAttente = null;
  }

  /** A deferred catch-up is running. */
  get rattrapageEnCours(): boolean {
    return this.rattrapages > 0;
  }

  // ---- Live help ------------------------------------------------------------------------------

  optionsGenerer() {
    return this.c.demo.value ? {} : { appelId: this.c.appelId.value ?? undefined };
  }

  /** The Engine's live payload for a task (the transcript window, the previous helps, the context). */
  async payload(
    tache: string,
    demande: string,
    detection: Detection | null,
    segments: SegmentTranscript[] = this.c.transcript.segments,
  ): Promise<Record<string, unknown>> {
    const live = this.c.d.reglagesLive?.() ?? {};
    const s = this.c.reglagesSouffleur();
    const fenetre = Math.max(30, Number(live.fenetreContexteSec ?? s.fenetreContexteSec ?? 180) || 180);
    const antiRepetition = (live.antiRepetition ?? s.antiRepetition) !== false;
    const fin = segments.length ? Math.max(...segments.map((x) => x.finMs)) : 0;
    let partie = segments.filter((x) => x.debutMs >= fin - fenetre * 1000);
    if (partie.length < 6) partie = segments.slice(-6);
    const { vous, prospect } = this.c.transcript.interims.value;
    const interims = [vous, prospect].filter((x): x is NonNullable<typeof x> => !!x).sort((a, b) => a.debutMs - b.debutMs);
    const lignes = [...partie, ...interims].map((x) => ({
      locuteur: x.locuteur,
      texte: x.texte,
      debutMs: x.debutMs,
      ...(x.locuteur === "prospect" && x.interlocuteur ? { interlocuteur: x.interlocuteur } : {}),
    }));
    const derniereProspect = prospect?.texte ?? [...segments].reverse().find((x) => x.locuteur === "prospect")?.texte ?? "";
    const etendue = lignes.length
      ? Math.floor((Math.max(...lignes.map((x) => x.debutMs)) - Math.min(...lignes.map((x) => x.debutMs))) / 1000)
      : 0;
    const entree: Record<string, unknown> = {
      tache,
      transcript: lignes,
      aidesPrecedentes: antiRepetition
        ? this.aides.value
            .filter((a) => a.statut === "ok")
            .sort((a, b) => a.tMs - b.tMs)
            .slice(-3)
            .map((a) => ({ tache: a.tache, resultat: a.resultat, tMs: a.tMs }))
        : [],
      contexte: this.contexte ?? {},
      derniereProspect,
      demande,
      fenetreSec: Math.max(fenetre, etendue + 1),
      detection: detection ? { categorie: detection.categorie, extrait: detection.extrait } : null,
    };
    try {
      // The form of address heard so far, so that the answer says "tu" or "vous" as the call does.
      const registre = objet(await this.c.d.moteur("detecterRegistre", segments, this.c.infos.langue));
      if (typeof registre.registre === "string") entree.registre = registre;
    } catch {
      // Without it the Engine keeps its default.
    }
    let p: Record<string, unknown>;
    try {
      p = objet(await this.c.d.moteur("payloadLive", entree));
    } catch {
      p = entree;
    }
    if (partie.length < segments.length) p = { ...p, transcriptCoupe: true };
    return p;
  }

  private majAide(id: string, patch: Partial<Aide>): void {
    this.aides.value = this.aides.value.map((a) => (a.id === id ? { ...a, ...patch } : a));
  }

  /** A help request: one of the four tasks, the free question's text, automatic or not. */
  async demander(tache: Tache, libre = "", o: { auto?: boolean; detection?: Detection | null } = {}): Promise<Aide | null> {
    if (!TACHES.includes(tache) || !["enCours", "pause"].includes(this.c.etat.value) || !this.c.appelId.value) return null;
    if (o.auto && this.enCoursParTache.has(tache)) return null;
    const demande = libre.trim();
    if (tache === "libre" && !demande) return null;
    if ((this.c.infos.reunion || this.c.infos.differe) && !TACHES_REUNION.includes(tache)) return null;
    const gen = this.c.generation;
    const tMs = this.c.tMs();

    let segments = this.c.transcript.segments;
    if (this.c.ressources.differe) {
      this.rattrapages++;
      try {
        segments = await this.c.ressources.differe.rattraper();
      } catch (e) {
        this.rattrapages--;
        if (gen !== this.c.generation) return null;
        const item: Aide = {
          id: this.c.id("ai"),
          tache,
          tMs,
          statut: "erreur",
          erreur: message(e, TEXTES.aideEchec[this.c.l()]),
        };
        if (demande) item.demande = demande;
        this.aides.value = [item, ...this.aides.value];
        return item;
      }
      this.rattrapages--;
      if (gen !== this.c.generation) return null;
    }

    const avant = this.enCoursParTache.get(tache);
    if (avant) {
      avant.ctrl.abort();
      this.enCoursParTache.delete(tache);
      this.aides.value = this.aides.value.filter((a) => a.id !== avant.id);
    }
    let detection: Detection | null = null;
    if (tache === "objection") {
      const carte = this.carteObjection.value;
      detection = o.detection ?? (carte && tMs - carte.tMs <= CARTE_OBJECTION_MS ? carte : null);
      if (!o.auto) this.carteObjection.value = null;
    }
    const item: Aide = { id: this.c.id("ai"), tache, tMs, statut: "enCours" };
    if (demande) item.demande = demande;
    if (o.auto) item.auto = true;
    this.aides.value = [item, ...this.aides.value];
    const ctrl = new AbortController();
    this.enCoursParTache.set(tache, { id: item.id, ctrl });
    const courant = () => gen === this.c.generation && this.enCoursParTache.get(tache)?.id === item.id;
    const debut = this.c.maintenant();
    let latence: number | null = null;
    try {
      const payload = await this.payload(tache, demande, detection, segments);
      if (!courant()) throw new DOMException("", "AbortError");
      const r = this.c.demo.value
        ? await this.reponseDemo(tache, payload, ctrl.signal)
        : await this.c.d.generer(tache, payload, {
            ...this.optionsGenerer(),
            signal: ctrl.signal,
            partiel: (p) => {
              if (!courant()) return;
              latence ??= this.c.maintenant() - debut;
              this.majAide(item.id, { partiel: p, latenceMs: latence });
            },
          });
      if (gen !== this.c.generation) return null;
      latence ??= this.c.maintenant() - debut;
      this.majAide(item.id, {
        statut: "ok",
        resultat: r.resultat,
        modele: r.modele,
        latenceMs: latence,
        partiel: undefined,
      });
      if (!r.demo)
        this.c.d.usage?.ajouter({
          aide_id: item.id,
          tache,
          appel_id: this.c.appelId.value ?? undefined,
          latence_ms: Math.min(600000, Math.max(0, latence)),
          modele: r.modele,
        });
      return this.aides.value.find((a) => a.id === item.id) ?? null;
    } catch (e) {
      if (gen !== this.c.generation) return null;
      if (ctrl.signal.aborted || (e as { genre?: string })?.genre === "annule" || o.auto)
        this.aides.value = this.aides.value.filter((a) => a.id !== item.id);
      else this.majAide(item.id, { statut: "erreur", erreur: message(e, TEXTES.aideEchec[this.c.l()]), partiel: undefined });
      return null;
    } finally {
      if (this.enCoursParTache.get(tache)?.id === item.id) this.enCoursParTache.delete(tache);
    }
  }

  /** The demonstration's help: the Engine's canned answer after a short wait. */
  private async reponseDemo(tache: string, payload: unknown, signal: AbortSignal): Promise<ResultatAide> {
    await new Promise<void>((ok) => {
      const annuler = this.c.d.horloge.delai(400 * this.c.vitesse(), ok);
      signal.addEventListener("abort", () => {
        annuler();
        ok();
      });
    });
    if (signal.aborted) throw new DOMException("", "AbortError");
    return { resultat: objet(await this.c.d.moteur("reponseDemo", tache, payload)), modele: "", demo: true };
  }

  /** The salesperson's feedback on a help. */
  voter(aideId: string, utile: boolean): void {
    const a = this.aides.value.find((x) => x.id === aideId);
    if (!a || a.statut !== "ok") return;
    this.majAide(aideId, { utile });
    const rec = this.c.record();
    if (rec && Array.isArray(rec.aides) && rec.aides.some((x) => x.id === aideId))
      this.c.majAppel({ aides: rec.aides.map((x) => (x.id === aideId ? { ...x, utile } : x)) });
    if (!this.c.demo.value)
      this.c.d.usage?.ajouter({
        aide_id: aideId,
        tache: a.tache,
        utile,
        appel_id: this.c.appelId.value ?? undefined,
        modele: a.modele ?? "",
      });
  }

  // ---- Objection detection --------------------------------------------------------------------

  precedentFinal(s: SegmentTranscript): SegmentTranscript | null {
    const segs = this.c.transcript.segments;
    const i = segs.indexOf(s);
    return i > 0 ? segs[i - 1] : null;
  }

  async detecterObjection(s: SegmentTranscript): Promise<void> {
    const gen = this.c.generation;
    const lire = async (t: string) => {
      try {
        const r = await this.c.d.moteur("detecterObjection", t);
        const o = objet(r);
        return typeof o.categorie === "string" && o.categorie ? o : null;
      } catch {
        return null;
      }
    };
    let trouve = await lire(s.texte);
    const avant = this.precedentFinal(s);
    if (
      !trouve &&
      avant &&
      avant.locuteur === "prospect" &&
      (avant.interlocuteur ?? 1) === (s.interlocuteur ?? 1) &&
      s.debutMs - avant.finMs < JOINDRE_MS
    )
      trouve = await lire(`${avant.texte} ${s.texte}`);
    if (!trouve || gen !== this.c.generation) return;
    const derniere = this.detections.value[this.detections.value.length - 1];
    if (derniere && derniere.categorie === trouve.categorie && s.debutMs - derniere.tMs < DOUBLON_DETECTION_MS) return;
    const d: Detection = {
      ...trouve,
      categorie: trouve.categorie as string,
      extrait: texte(trouve.extrait) || s.texte,
      tMs: s.debutMs,
    };
    this.detections.value = [...this.detections.value, d];
    if (!this.c.detectionActive()) return;
    this.carteObjection.value = d;
    if (this.c.modeAide() !== "discret" && !this.auto.traitees.has(d.tMs)) {
      this.auto.enAttente = d;
      this.examinerAuto();
    }
  }

  /** The objection card unless the salesperson answered it with 3 words or more after it. */
  carteCourante(): Detection | null {
    const c = this.carteObjection.value;
    if (!c) return null;
    const porteur = this.c.transcript.segments.find((s) => s.locuteur === "prospect" && s.debutMs === c.tMs);
    const apres = porteur?.finMs ?? c.tMs;
    const repondu = this.c.transcript.segments.some(
      (s) => s.locuteur === "vous" && s.debutMs >= apres && s.texte.trim().split(/\s+/).length >= 3,
    );
    return repondu ? null : c;
  }

  /** Dismisses the card and marks its detection handled. */
  ignorerDetection(): void {
    const c = this.carteObjection.value;
    if (c) this.auto.traitees.add(c.tMs);
    if (this.auto.enAttente && c && this.auto.enAttente.tMs === c.tMs) this.auto.enAttente = null;
    this.carteObjection.value = null;
  }

  examinerAuto(): void {
    const d = this.auto.enAttente;
    if (!d) return;
    const t = this.c.tMs();
    const finPhrase = this.c.transcript.segments
      .filter((s) => s.locuteur === "prospect" && s.debutMs >= d.tMs)
      .reduce((m, s) => Math.max(m, s.finMs), d.tMs);
    const decision = decider({
      modeAide: this.c.modeAide(),
      enCours: this.c.etat.value === "enCours",
      reunionOuDiffere: this.c.infos.reunion || this.c.infos.differe,
      demo: this.c.demo.value,
      detectionActive: this.c.detectionActive(),
      ecartee: this.auto.traitees.has(d.tMs) || this.carteObjection.value?.tMs !== d.tMs,
      dejaDemandee:
        this.enCoursParTache.has("objection") || this.aides.value.some((a) => a.tache === "objection" && a.tMs >= d.tMs),
      enLigne: this.c.enLigne(),
      autosDonnees: this.auto.lancees.length,
      derniereAutoMs: this.auto.lancees.length ? this.auto.lancees[this.auto.lancees.length - 1] : null,
      maintenantMs: t,
      finPhraseMs: finPhrase,
      prospectParle: !!this.c.transcript.interims.value.prospect?.texte,
    });
    if (decision === "attendre") return;
    this.auto.enAttente = null;
    this.auto.traitees.add(d.tMs);
    if (decision === "lancer") {
      this.auto.lancees.push(t);
      void this.demander("objection", "", { auto: true, detection: d });
    }
  }
}
