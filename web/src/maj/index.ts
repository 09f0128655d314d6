// The self-updater cycle: first check 60 s after start, then every 6 hours; never while a call is
// connecting, live or paused; one check at a time. An update found is downloaded at once and kept;
// the host installs it when the user quits, unless a call is in progress. Failures are silent.
import { signal } from "@preact/signals";
import { service } from "../hote";

export type EtatMaj = "inconnu" | "a-jour" | "disponible" | "pret" | "non-installable";

export interface InfosMaj {
  disponible: boolean;
  version?: string;
  notes?: string;
  installable?: boolean;
  raison?: string | null;
  enCours?: boolean;
}

export const etatMaj = signal<EtatMaj>("inconnu");
export const versionDisponible = signal<string | null>(null);
export const raisonNonInstallable = signal<string | null>(null);
/** True while a check (and the download it starts) runs, for the settings' progress. */
export const verificationMaj = signal(false);
/** The last check's failure, for a check the user asked for; null after a check that worked. */
export const echecMaj = signal<string | null>(null);

export interface Minuterie {
  plus_tard(f: () => void, ms: number): unknown;
  annuler(id: unknown): void;
}

const minuterieReelle: Minuterie = {
  plus_tard: (f, ms) => setTimeout(f, ms),
  annuler: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
};

export const PREMIERE_VERIFICATION_MS = 60_000;
export const INTERVALLE_MS = 6 * 60 * 60 * 1000;

export interface OptionsCycle {
  minuterie?: Minuterie;
  appeler?: <T>(nom: string, args?: Record<string, unknown>) => Promise<T>;
}

export class CycleMaj {
  private appelEnCours = false;
  private verification: Promise<void> | null = null;
  private prochaine: unknown = null;
  private arrete = false;
  private readonly minuterie: Minuterie;
  private readonly appeler: <T>(nom: string, args?: Record<string, unknown>) => Promise<T>;

  constructor(o: OptionsCycle = {}) {
    this.minuterie = o.minuterie ?? minuterieReelle;
    this.appeler = o.appeler ?? service;
  }

  demarrer(): void {
    this.planifier(PREMIERE_VERIFICATION_MS);
  }

  arreter(): void {
    this.arrete = true;
    if (this.prochaine !== null) this.minuterie.annuler(this.prochaine);
  }

  /** The call lifecycle reports whether a call is connecting, live or paused. */
  definirAppelEnCours(oui: boolean): void {
    if (oui === this.appelEnCours) return;
    this.appelEnCours = oui;
    this.appeler("maj_appel", { enCours: oui }).catch(() => {});
  }

  private planifier(ms: number): void {
    if (this.arrete) return;
    this.prochaine = this.minuterie.plus_tard(() => {
      this.prochaine = null;
      void this.verifier().finally(() => this.planifier(INTERVALLE_MS));
    }, ms);
  }

  /** One check (skipped during a call, or when another check runs). */
  verifier(): Promise<void> {
    if (this.appelEnCours) return Promise.resolve();
    if (this.verification) return this.verification;
    verificationMaj.value = true;
    this.verification = this.executer().finally(() => {
      this.verification = null;
      verificationMaj.value = false;
    });
    return this.verification;
  }

  /** Whether a call holds the checks back (the settings say so rather than look idle). */
  get retenuParAppel(): boolean {
    return this.appelEnCours;
  }

  private async executer(): Promise<void> {
    try {
      const infos = await this.appeler<InfosMaj>("maj_verifier");
      echecMaj.value = null;
      if (!infos.disponible) {
        if (!infos.enCours) etatMaj.value = "a-jour";
        return;
      }
      versionDisponible.value = infos.version ?? null;
      if (infos.installable === false) {
        raisonNonInstallable.value = infos.raison ?? null;
        etatMaj.value = "non-installable";
        return;
      }
      etatMaj.value = "disponible";
      await this.appeler("maj_telecharger");
      etatMaj.value = "pret";
      echecMaj.value = null;
    } catch (e) {
      // The cycle stays silent and tries again later; only the settings show the reason.
      echecMaj.value = e instanceof Error ? e.message : String(e);
    }
  }
}

/** The cycle of this run (main window only). */
export const cycleMaj = new CycleMaj();
