// The live call: its states, the call record written at the start and kept up to date, pause and
// resume, the end (final transcript, record saved, quick recap), a cancel while starting, the
// forgotten-call guard and the repair of calls left running. Every outside service is injected;
// the live help and the coaching of the call are its parts (aides.ts, suivi.ts).
import { computed, signal } from "@preact/signals";
import type { Appel, Etat } from "../etat/types";
import type { Langue } from "../i18n";
import { MesureParole, TranscriptLive, type SegmentTranscript } from "../transcription";
import type { Segment } from "../transcription/jetons";
import { repeter } from "../transcription/horloge";
import { AidesAppel } from "./aides";
import { Chrono } from "./chrono";
import { jouer, lireScenario, personnaliser } from "./demo";
import { GardeOubli, reglagesOubli, textesAlerte, duree, type TextesAlerte, type Verdict } from "./oubli";
import { demarquer, marquer, reparations } from "./reparation";
import { SuiviAppel } from "./suivi";
import { remplir, TEXTES } from "./textes";
import {
  code,
  message,
  objet,
  points,
  texte,
  PREFIXE_CARTE_OUBLI,
  type Brouillon,
  type Capture,
  type Detection,
  type DependancesCycle,
  type DiffereAppel,
  type EtatAppel,
  type EtatConnexion,
  type Moment,
  type Note,
  type PaquetAudio,
  type Recap,
  type Tache,
  type TranscriptionAppel,
} from "./types";

export * from "./types";
export { parleDeSeRevoir } from "./suivi";

interface Ressources {
  capture: Capture | null;
  transcription: TranscriptionAppel | null;
  differe: DiffereAppel | null;
  demo: boolean;
}

export class CycleAppel {
  readonly etat = signal<EtatAppel>("inactif");
  readonly connexion = signal<EtatConnexion>("inactif");
  readonly secondes = signal(0);
  readonly appelId = signal<string | null>(null);
  readonly erreur = signal<string | null>(null);
  /** The failure's code of the last start (audio codes drive the pre-call check). */
  readonly codeErreur = signal<string | null>(null);
  readonly moments = signal<Moment[]>([]);
  readonly notes = signal<Note[]>([]);
  readonly alerteOubli = signal<TextesAlerte | null>(null);
  readonly recap = signal<Recap | null>(null);
  /** A short message shown for a few seconds (automatic stop). */
  readonly annonce = signal<string | null>(null);
  readonly demo = signal(false);
  readonly transcript: TranscriptLive;
  readonly mesure: MesureParole;
  readonly actif = computed(() => ["connexion", "enCours", "pause"].includes(this.etat.value));

  readonly aidesAppel: AidesAppel;
  readonly suiviAppel: SuiviAppel;

  /** Raised at every start and at a cancel while starting; late results of an older value are dropped. */
  generation = 0;
  /** What the start decided about this call. */
  infos = { sources: 2, reunion: false, differe: false, vente: false, langue: "fr", type: "decouverte", source: "" };
  /** The sales process narrowed to this call's type (its `etapes` are the call flow), or null. */
  processAppel: Record<string, unknown> | null = null;
  /** The calendar meeting of this call, if any. */
  rdv: { debut: number; fin?: number } | null = null;
  ressources: Ressources = { capture: null, transcription: null, differe: null, demo: false };
  private finEnCours = false;
  private chrono = new Chrono();
  private arrets: (() => void)[] = [];
  private garde: GardeOubli;
  private dernierInterims = "";

  constructor(readonly d: DependancesCycle) {
    this.aidesAppel = new AidesAppel(this);
    this.suiviAppel = new SuiviAppel(this);
    this.garde = new GardeOubli(reglagesOubli(null));
    const actif = () => this.actif.value;
    this.transcript = new TranscriptLive({
      actif,
      horloge: d.horloge,
      declencheurs: {
        final: (s) => this.surFinal(s),
        objection: (s) => void this.aidesAppel.detecterObjection(s),
        compterQuestions: (t) => (t.match(/\?/g) ?? []).length,
      },
    });
    this.mesure = new MesureParole({ sources: 2, enCours: () => this.etat.value === "enCours", horloge: d.horloge });
    this.transcript.interims.subscribe((i) => {
      const t = `${i.vous?.texte ?? ""}|${i.prospect?.texte ?? ""}`;
      if (t !== this.dernierInterims && t !== "|") this.garde.voix(this.tSec());
      this.dernierInterims = t;
    });
  }

  // ---- Clock and small helpers ----------------------------------------------------------------

  maintenant(): number {
    return this.d.horloge.maintenant();
  }

  /** Call time in ms. */
  tMs(): number {
    return this.chrono.ms(this.maintenant());
  }

  tSec(): number {
    return this.chrono.secondes(this.maintenant());
  }

  vitesse(): number {
    const v = this.d.vitesseDemo?.() ?? 1;
    return v > 0 && v <= 1 ? v : 1;
  }

  l(): Langue {
    return this.d.langue();
  }

  id(prefixe: string): string {
    return `${prefixe}_${this.d.suffixe(12)}`;
  }

  record(): Appel | null {
    const id = this.appelId.value;
    return id ? (this.d.etat().appels.find((a) => a.id === id) ?? null) : null;
  }

  majAppel(patch: Record<string, unknown>): void {
    const id = this.appelId.value;
    if (id) this.d.maj("appels", id, patch);
  }

  reglagesSouffleur(): Record<string, unknown> {
    return objet(this.d.etat().reglages.souffleur);
  }

  /** The prompter's help mode: "guide" unless set to "discret". */
  modeAide(): "guide" | "discret" {
    return this.reglagesSouffleur().modeAide === "discret" ? "discret" : "guide";
  }

  detectionActive(): boolean {
    const live = this.d.reglagesLive?.() ?? null;
    const v = live && live.detection !== undefined ? live.detection : this.reglagesSouffleur().detection;
    return v !== "off";
  }

  enLigne(): boolean {
    return this.d.enLigne ? this.d.enLigne() : true;
  }

  /** Connecting, live or paused. */
  appelEnCours(): boolean {
    return this.actif.value;
  }

  // ---- Start-up repair ------------------------------------------------------------------------

  /** Closes the calls this computer left running; nothing while a call runs here. */
  reparer(): void {
    const { changements, oublier } = reparations(
      {
        appels: this.d.etat().appels,
        appelCourant: this.actif.value ? this.appelId.value : null,
        compteId: this.d.compteId?.() ?? null,
        maintenant: this.maintenant(),
        marques: this.d.marqueur.lire(),
      },
      TEXTES.interrompuAvantPhrase[this.l()],
    );
    for (const c of changements) this.d.maj("appels", c.id, c.patch);
    for (const id of oublier) demarquer(this.d.marqueur, id);
  }

  // ---- Start ----------------------------------------------------------------------------------

  private typeAppel(id: string | undefined): Record<string, unknown> {
    const types = (objet(this.d.catalogue()).TYPES_APPEL as unknown[] | undefined) ?? [];
    const trouve = types.map(objet).find((t) => t.id === id);
    return trouve ?? { id: "decouverte", famille: "vente", objectif: "" };
  }

  private reinitialiserListes(): void {
    this.aidesAppel.reinitialiser();
    this.suiviAppel.reinitialiser();
    this.moments.value = [];
    this.notes.value = [];
    this.recap.value = null;
    this.processAppel = null;
    this.erreur.value = null;
    this.codeErreur.value = null;
    this.annonce.value = null;
    this.alerteOubli.value = null;
    this.transcript.reinitialiser();
    this.mesure.reinitialiser();
    this.chrono.reinitialiser();
    this.secondes.value = 0;
  }

  /** Starts a call; false with the reason in `erreur` (and `codeErreur`) when it could not start. */
  async demarrer(brouillon: Brouillon, demo = false): Promise<boolean> {
    if (this.actif.value || this.finEnCours) {
      this.erreur.value = TEXTES.dejaEnCours[this.l()];
      return false;
    }
    this.reparer();
    this.reinitialiserListes();
    const gen = ++this.generation;
    this.etat.value = "connexion";

    const reglages = this.d.etat().reglages;
    const typeInfo = this.typeAppel(brouillon.type);
    const type = texte(typeInfo.id) || "decouverte";
    const libre = type === (texte(objet(this.d.catalogue()).TYPE_APPEL_LIBRE) || "libre");
    const reunion = typeInfo.famille === "reunion";
    const aideLive =
      brouillon.aideLive ?? (reunion ? reglages.aidesTempsReelReunion === true : reglages.aidesTempsReelVente !== false);
    const differe = !aideLive && !demo && !!this.d.differe;
    const telephone = type === "telephone";
    const microSeul = brouillon.source === "micro";
    const source = demo ? "demo" : telephone ? "telephone" : microSeul ? "micro" : "micro+mac";
    const langue = texte(brouillon.langue) || texte(reglages.langue) || "fr";
    const sources = telephone || microSeul ? 1 : 2;
    this.infos = { sources, reunion, differe, vente: !reunion, langue, type, source };
    this.demo.value = demo;

    const id = this.id("ap");
    this.appelId.value = id;
    const rec: Record<string, unknown> = {
      id,
      contactId: brouillon.contactId ?? null,
      type,
      objectif: texte(brouillon.objectif).trim() || texte(typeInfo.objectif),
      methode: libre ? "aucune" : brouillon.methode || texte(reglages.methode) || "aucune",
      langue,
      source,
      debut: new Date(this.maintenant()).toISOString(),
      duree: 0,
      statut: "en_cours",
      brief: brouillon.brief ?? null,
      transcript: [],
      aides: [],
      detections: [],
      moteurTranscription: demo ? "demo" : "soniox",
    };
    for (const k of ["titre", "objectifsAjoutes", "questionsAjoutees", "participants", "prospection"] as const)
      if (brouillon[k] !== undefined) rec[k] = brouillon[k];
    if (differe) rec.differe = true;
    const compte = this.d.compteId?.() ?? null;
    if (compte) rec.compteId = compte;
    if (this.d.etat().questionsFavorites.length) rec.questionsCochees = [];
    const process = libre ? null : this.processDe(texte(rec.methode));
    if (process) rec.etapesCochees = [];
    this.rdv = this.d.rendezVous?.(brouillon.contactId ?? null, this.maintenant()) ?? null;
    if (this.rdv) rec.ponctualite = { rdvDebut: new Date(this.rdv.debut).toISOString(), prospectAbsent: false };
    this.d.ajouter("appels", rec);
    marquer(this.d.marqueur, id);
    try {
      this.d.montrerSouffleur?.();
    } catch {
      // The call goes on in the main window.
    }
    if (process) void this.noterDeroule(gen, process, type);

    this.ressources = { capture: null, transcription: null, differe: null, demo };
    const annule = () => gen !== this.generation;
    try {
      if (demo) this.connexion.value = "demo";
      else {
        this.connexion.value = "connexion";
        if (differe) {
          const store = this.d.differe!();
          const ouvert = await store.ouvrir(id, sources, langue, annule);
          if (annule() || ouvert === null) return false;
          this.ressources.differe = store;
          this.connexion.value = "differe";
          await this.capturer(gen, sources, (p) => this.mesure.paquet(p.canal, p.niveau));
        } else {
          const tr = await this.d.transcription({
            appelId: id,
            sources,
            langue,
            transcript: this.transcript,
            mesure: this.mesure,
            enPause: () => this.etat.value === "pause",
            surEtat: (e, m) => {
              if (annule() || e === "ferme") return;
              this.connexion.value = e;
              if (e === "coupee") this.erreur.value = m?.texte ?? TEXTES.transcriptionArretee[this.l()];
            },
          });
          if (annule()) {
            await tr.finir().catch(() => {});
            return false;
          }
          this.ressources.transcription = tr;
          this.connexion.value = "ouvert";
          await this.capturer(gen, sources, (p) => tr.paquet(p));
        }
        if (annule()) return false;
        await this.d.enregistrement?.demarrer(id);
      }
    } catch (e) {
      if (annule()) return false;
      await this.toutArreter();
      await this.fermerDiffere();
      const m = message(e, TEXTES.echecDemarrage[this.l()]);
      this.majAppel({ statut: "erreur", erreur: m });
      demarquer(this.d.marqueur, id);
      this.etat.value = "inactif";
      this.connexion.value = "inactif";
      this.erreur.value = m;
      this.codeErreur.value = code(e);
      return false;
    }
    if (annule()) return false;

    try {
      this.aidesAppel.contexte = objet(
        await this.d.moteur("contexteAppel", {
          contactId: brouillon.contactId ?? null,
          type,
          objectif: rec.objectif,
          methode: rec.methode,
          langue,
          exclureAppelId: id,
          brief: rec.brief,
          prospection: brouillon.prospection ?? null,
        }),
      );
    } catch {
      this.aidesAppel.contexte = null;
    }
    if (annule()) return false;
    this.chrono.demarrer(this.maintenant());
    this.etat.value = "enCours";
    this.demarrerMinuteries(gen);
    if (!demo) {
      this.garde = new GardeOubli(reglagesOubli(this.d.reglagesLive?.() ?? null));
      this.garde.demarrer(0);
    }
    if (demo) void this.jouerDemo(gen, brouillon);
    return true;
  }

  /** The stored sales process named by the method, unless deleted. */
  private processDe(methode: string): Record<string, unknown> | null {
    return this.d.etat().frameworks.find((f) => f.id === methode && !f.supprimeLe) ?? null;
  }

  /** The call flow the process gives this call type, kept on the record. */
  private async noterDeroule(gen: number, process: Record<string, unknown>, type: string): Promise<void> {
    let p: Record<string, unknown>;
    try {
      p = objet(await this.d.moteur("etapesPourType", process, type));
    } catch {
      return;
    }
    if (gen !== this.generation) return;
    this.processAppel = p;
    const d = objet(p.deroule);
    if (d.modele || d.type) this.majAppel({ deroule: { type: texte(d.type) || type, modele: texte(d.modele) } });
  }

  /** Starts the capture; a capture obtained after a cancel is stopped at once. */
  private async capturer(gen: number, sources: number, paquet: (p: PaquetAudio) => void): Promise<void> {
    const capture = await this.d.audio(sources, {
      paquet: (p) => {
        if (gen === this.generation) paquet(p);
      },
      erreur: (m) => {
        if (gen === this.generation) this.erreur.value = m;
      },
    });
    if (gen !== this.generation) {
      await capture.arreter();
      return;
    }
    this.ressources.capture = capture;
  }

  private async jouerDemo(gen: number, brouillon: Brouillon): Promise<void> {
    let scenario;
    try {
      scenario = lireScenario(await this.d.moteur("scenarioDemo"));
    } catch {
      return;
    }
    if (gen !== this.generation) return;
    const e = this.d.etat();
    const contact = e.contacts.find((c) => c.id === brouillon.contactId);
    const tours = personnaliser(scenario, contact?.prenom ?? "", texte(e.reglages.commercial?.prenom));
    const fini = await jouer(tours, {
      horloge: this.d.horloge,
      vitesse: this.vitesse(),
      tMs: () => this.tMs(),
      enPause: () => this.etat.value === "pause",
      arrete: () => gen !== this.generation || !["enCours", "pause"].includes(this.etat.value),
      emettre: (s: Segment) => this.transcript.recevoir(s),
    });
    if (fini && gen === this.generation) this.connexion.value = "demo_fini";
  }

  // ---- Timers ---------------------------------------------------------------------------------

  private demarrerMinuteries(gen: number): void {
    const h = this.d.horloge;
    this.mesure.demarrer();
    this.arrets.push(
      repeter(h, 250, () => {
        if (gen !== this.generation) return;
        this.secondes.value = Math.floor(this.tSec());
        this.aidesAppel.examinerAuto();
      }),
      repeter(h, 10000, () => {
        if (gen === this.generation) this.ecrireListes();
      }),
      repeter(h, 1000, () => {
        if (gen !== this.generation) return;
        this.surSeconde();
      }),
    );
  }

  private arreterMinuteries(): void {
    for (const a of this.arrets.splice(0)) a();
  }

  private ecrireListes(): void {
    this.majAppel({
      transcript: [...this.transcript.segments],
      aides: this.aides.value.filter((a) => a.statut !== "enCours"),
      detections: this.detections.value,
      momentsMarques: this.moments.value,
      notes: this.notes.value,
      duree: Math.round(this.tSec()),
    });
  }

  private surSeconde(): void {
    const verdict = this.garde.tick(this.tSec());
    this.montrerAlerte();
    if (verdict) {
      void this.arretAutomatique(verdict);
      return;
    }
    if (this.etat.value === "enCours" && this.infos.vente && !this.infos.differe) {
      this.suiviAppel.majCoaching();
      void this.suiviAppel.suiviSiDu();
    }
  }

  // ---- Forgotten-call guard -------------------------------------------------------------------

  private montrerAlerte(): void {
    const a = this.garde.alerte;
    const id = PREFIXE_CARTE_OUBLI + (this.appelId.value ?? "");
    if (!a) {
      if (this.alerteOubli.value) this.d.cartes?.retirer(id);
      this.alerteOubli.value = null;
      return;
    }
    const l = this.l();
    const t = textesAlerte(a, this.tSec(), l);
    this.alerteOubli.value = t;
    this.d.cartes?.poser({
      id,
      type: "appelOublie",
      titre: t.titre,
      texte: t.carte,
      actions: [
        { type: "revenirAppel", libelle: TEXTES.oubliRevenir[l] },
        { type: "oubliContinuer", libelle: TEXTES.oubliContinuer[l] },
        { type: "oubliTerminer", libelle: TEXTES.oubliTerminer[l] },
      ],
    });
  }

  /** "Oui, continuer" on the forgotten-call alert. */
  continuerOubli(): void {
    this.garde.continuer(this.tSec());
    this.montrerAlerte();
  }

  private async arretAutomatique(v: NonNullable<Verdict>): Promise<void> {
    const l = this.l();
    const d = duree(v.apres);
    const note = remplir((v.arret === "silence" ? TEXTES.arretSilence : TEXTES.arretDuree)[l], d);
    this.notes.value = [...this.notes.value, { id: this.id("na"), tMs: this.tMs(), texte: note }];
    const id = await this.terminer();
    this.annonce.value = note;
    this.d.horloge.delai(8000, () => {
      if (this.annonce.value === note) this.annonce.value = null;
    });
    this.d.cartes?.poser({
      id: `kv.appelArrete.${id ?? ""}`,
      type: "appelOublie",
      titre: TEXTES.arretTitre[l],
      texte: remplir((v.arret === "silence" ? TEXTES.arretCarteSilence : TEXTES.arretCarteDuree)[l], d),
      actions: [{ type: "voirAnalyse", libelle: TEXTES.voirAnalyse[l] }],
    });
  }

  // ---- Pause and resume -----------------------------------------------------------------------

  pause(): void {
    if (this.etat.value !== "enCours") return;
    void this.ressources.differe?.pause(true).catch(() => {});
    this.chrono.pause(this.maintenant());
    this.mesure.niveaux.value = { vous: 0, prospect: 0 };
    this.etat.value = "pause";
    void this.d.enregistrement?.pause();
    this.ecrireListes();
  }

  reprendre(): void {
    if (this.etat.value !== "pause") return;
    this.chrono.reprendre(this.maintenant());
    void this.ressources.differe?.pause(false).catch(() => {});
    this.etat.value = "enCours";
    void this.d.enregistrement?.reprendre();
  }

  // ---- Moments and notes ----------------------------------------------------------------------

  marquerMoment(note?: string): Moment | null {
    if (!this.actif.value || this.etat.value === "connexion") return null;
    const m: Moment = { id: this.id("mm"), tMs: this.tMs() };
    if (note?.trim()) m.note = note.trim();
    this.moments.value = [...this.moments.value, m];
    return m;
  }

  ajouterNote(t: string): Note | null {
    const propre = t.trim();
    if (!propre || !this.actif.value || this.etat.value === "connexion") return null;
    const n: Note = { id: this.id("na"), tMs: this.tMs(), texte: propre };
    this.notes.value = [...this.notes.value, n];
    return n;
  }

  retirerNote(id: string): void {
    this.notes.value = this.notes.value.filter((n) => n.id !== id);
  }

  // ---- End ------------------------------------------------------------------------------------

  /** Stops the demonstration, the capture and the transcription; never fails. */
  private async toutArreter(): Promise<void> {
    const r = this.ressources;
    this.ressources = { capture: null, transcription: null, differe: r.differe, demo: false };
    await r.capture?.arreter().catch(() => {});
    await r.transcription?.finir().catch(() => {});
  }

  /** Closes the deferred store of a call that did not start. */
  private async fermerDiffere(): Promise<void> {
    const d = this.ressources.differe;
    this.ressources.differe = null;
    await d?.fermer().catch(() => 0);
  }

  /** Ends the call and returns its id; a call still connecting is cancelled (null). */
  async terminer(): Promise<string | null> {
    if (this.etat.value === "connexion") {
      this.generation++;
      await this.toutArreter();
      await this.fermerDiffere();
      this.majAppel({ statut: "erreur", erreur: TEXTES.annuleAvantDebut[this.l()] });
      const id = this.appelId.value;
      if (id) demarquer(this.d.marqueur, id);
      this.reinitialiserListes();
      this.appelId.value = null;
      this.etat.value = "inactif";
      this.connexion.value = "inactif";
      return null;
    }
    const id = this.appelId.value;
    if (!["enCours", "pause"].includes(this.etat.value) || this.finEnCours) return id;
    this.finEnCours = true;
    try {
      const t = this.maintenant();
      this.chrono.figer(t);
      this.secondes.value = Math.floor(this.chrono.secondes(t));
      this.arreterMinuteries();
      this.aidesAppel.arreter();
      this.suiviAppel.coaching.value = { bulle: null, rangees: [] };
      this.garde.arreter();
      this.montrerAlerte();
      this.etat.value = "termine";
      await this.toutArreter();

      const patch: Record<string, unknown> = {};
      let segments: SegmentTranscript[];
      const differe = this.ressources.differe;
      this.ressources.differe = null;
      if (differe) {
        await differe.fermer().catch(() => 0);
        this.transcript.terminer();
        segments = differe.transcrit();
        patch.differe = true;
        patch.audioDiffere = { octetsTranscrits: differe.octetsTranscrits() };
      } else segments = this.transcript.terminer();
      const parole = this.mesure.terminer();
      this.connexion.value = "inactif";

      if (parole) patch.tempsParole = parole;
      const ponctualite = this.ponctualite(segments);
      if (ponctualite !== undefined) patch.ponctualite = ponctualite;
      const rec = this.record();
      if (differe && rec?.audioDiffere && typeof rec.audioDiffere === "object")
        patch.audioDiffere = { ...(rec.audioDiffere as object), ...(patch.audioDiffere as object) };
      Object.assign(patch, {
        statut: "analyse_en_cours",
        duree: Math.max(1, Math.round(this.chrono.secondes(t))),
        transcript: segments,
        aides: this.aides.value,
        detections: this.detections.value,
        momentsMarques: this.moments.value,
        notes: this.notes.value,
        erreur: null,
      });
      this.majAppel(patch);
      if (id) demarquer(this.d.marqueur, id);
      void this.d.enregistrement?.arreter();
      this.noterInteraction(rec);
      void this.preparerRecap(segments);
      return id;
    } finally {
      this.finEnCours = false;
    }
  }

  private ponctualite(segments: SegmentTranscript[]): Record<string, unknown> | null | undefined {
    const p: Record<string, unknown> = { prospectAbsent: false };
    if (this.rdv) {
      p.rdvDebut = new Date(this.rdv.debut).toISOString();
      p.retardCommercialSec = Math.round(((this.chrono.instantDebut ?? this.rdv.debut) - this.rdv.debut) / 1000);
    }
    const prospect = segments.filter((s) => s.locuteur === "prospect" && s.texte.trim());
    if (prospect.length) p.premiereParoleProspectMs = Math.min(...prospect.map((s) => s.debutMs));
    else if (this.infos.source === "micro") p.prospectInconnu = true;
    else p.prospectAbsent = true;
    if (!this.rdv && !prospect.length && !p.prospectAbsent && this.infos.source === "micro") return null;
    return p;
  }

  private noterInteraction(rec: Appel | null): void {
    const contactId = rec?.contactId;
    if (!this.notes.value.length || !contactId || !this.d.etat().contacts.some((c) => c.id === contactId)) return;
    const debut = rec?.debut ? new Date(rec.debut) : new Date(this.maintenant());
    const l = this.l();
    const date = debut.toLocaleDateString(l === "fr" ? "fr-FR" : "en-GB");
    this.d.ajouter("interactions", {
      contactId,
      type: "note",
      date: new Date(this.maintenant()).toISOString(),
      titre: TEXTES.notesDe[l] + date,
      resume: this.notes.value.map((n) => n.texte).join("\n"),
      appelId: rec?.id,
    });
  }

  private async preparerRecap(segments: SegmentTranscript[]): Promise<void> {
    const gen = this.generation;
    const objections = [...this.detections.value].sort((a, b) => a.tMs - b.tMs);
    let metriques: Record<string, unknown> | null = null;
    const base: Recap = { points: [], enCours: false, erreur: null, metriques, objections };
    const t = this.tMs();
    const recent = this.aides.value.find((a) => a.tache === "recap" && a.statut === "ok" && t - a.tMs <= 60000);
    let changements = 0;
    for (let i = 1; i < segments.length; i++) if (segments[i].locuteur !== segments[i - 1].locuteur) changements++;
    if (recent) base.points = points(recent.resultat);
    else if (changements >= 4 && this.connexion.value !== "coupee") base.enCours = true;
    this.recap.value = { ...base };
    try {
      const m = await this.d.metriques?.(segments, Math.round(this.chrono.secondes(this.maintenant())));
      metriques = m ? objet(m) : null;
    } catch {
      metriques = null;
    }
    if (gen !== this.generation) return;
    this.recap.value = { ...this.recap.value!, metriques };
    if (!base.enCours) return;
    try {
      const r = await this.d.generer(
        "recap",
        await this.aidesAppel.payload("recap", "", null, segments),
        this.aidesAppel.optionsGenerer(),
      );
      if (gen === this.generation) this.recap.value = { ...this.recap.value!, points: points(r.resultat), enCours: false };
    } catch {
      if (gen === this.generation)
        this.recap.value = { ...this.recap.value!, enCours: false, erreur: TEXTES.recapEchec[this.l()] };
    }
  }

  /** From "termine" back to "inactif" once the results were seen. */
  reinitialiser(): void {
    if (this.etat.value !== "termine") return;
    this.generation++;
    this.reinitialiserListes();
    this.appelId.value = null;
    this.demo.value = false;
    this.etat.value = "inactif";
  }

  // ---- Parts of the call ----------------------------------------------------------------------

  /** The deferred store of the call in progress, or null. */
  differe(): DiffereAppel | null {
    return this.ressources.differe;
  }

  /** The call's contact, or null. */
  contact(): Etat["contacts"][number] | null {
    const id = this.record()?.contactId;
    return id ? (this.d.etat().contacts.find((c) => c.id === id) ?? null) : null;
  }

  /** The contact's first name, or "". */
  prenomContact(): string {
    return this.contact()?.prenom?.trim() ?? "";
  }

  get infosAppel() {
    return { ...this.infos };
  }

  private surFinal(s: SegmentTranscript): void {
    this.garde.voix(this.tSec());
    this.suiviAppel.surFinal(s);
  }

  // The live help and the coaching, as the screens and the prompter use them.
  get aides() {
    return this.aidesAppel.aides;
  }
  get detections() {
    return this.aidesAppel.detections;
  }
  get carteObjection() {
    return this.aidesAppel.carteObjection;
  }
  get rattrapageEnCours(): boolean {
    return this.aidesAppel.rattrapageEnCours;
  }
  demander(tache: Tache, libre = "", o: { auto?: boolean; detection?: Detection | null } = {}) {
    return this.aidesAppel.demander(tache, libre, o);
  }
  voter(aideId: string, utile: boolean): void {
    this.aidesAppel.voter(aideId, utile);
  }
  carteCourante(): Detection | null {
    return this.aidesAppel.carteCourante();
  }
  ignorerDetection(): void {
    this.aidesAppel.ignorerDetection();
  }
  get coaching() {
    return this.suiviAppel.coaching;
  }
  get propositions() {
    return this.suiviAppel.propositions;
  }
  accepterProposition(id: string): void {
    this.suiviAppel.accepterProposition(id);
  }
  ignorerProposition(id: string): void {
    this.suiviAppel.ignorerProposition(id);
  }
  prochaineEtape(): string | null {
    return this.suiviAppel.prochaineEtape();
  }
  cocherEtape(id: string, coche: boolean): void {
    this.suiviAppel.cocherEtape(id, coche);
  }
  get rappel(): string {
    return this.suiviAppel.rappel;
  }
}
