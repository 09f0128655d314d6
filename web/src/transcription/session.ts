// The transcription session of one call (or one deferred run) with the backend: the short-lived
// key and session id, the bytes sent, and the usage reports every minute and at the end.
import { adresseSure, deploiement } from "../backend/config";
import { traduire } from "../backend/dictionnaire";
import { estErreurBackend } from "../backend/erreurs";
import type { Cle } from "./connexion";
import { horlogeReelle, repeter, type Horloge } from "./horloge";
import { langueValide, type Langue } from "./moteur";
import { erreur, ErreurTranscription, TEXTES } from "./textes";

export const DELAIS_SESSION = {
  cle: 15000,
  rapport: 20000,
  /** Period of the usage reports. */
  periode: 60000,
};

/** Path of the real-time endpoint on the service. */
export const CHEMIN_SERVICE = "/transcribe-websocket";

/** What the session needs of the backend client. */
export interface AppelFonction {
  fonction<T = Record<string, unknown>>(nom: string, corps?: unknown, options?: { delaiMs?: number }): Promise<T>;
}

export interface OptionsSession {
  client: AppelFonction;
  appelId: string;
  canaux: number;
  langue: unknown;
  differe?: boolean;
  horloge?: Horloge;
  /** The service's address when the backend names none; the deployment's by default. */
  adresseService?: () => string;
  delais?: Partial<typeof DELAIS_SESSION>;
}

function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

/** The deployment's endpoint, with the service's path when only a host is given. */
export function adresseServiceParDefaut(): string {
  const brut = deploiement().transcription.url;
  if (!brut) return "";
  const u = new URL(brut);
  if (u.pathname === "/" || u.pathname === "") u.pathname = CHEMIN_SERVICE;
  return u.toString();
}

function depuisBackend(e: { texteFr: string }): ErreurTranscription {
  return new ErreurTranscription({ fr: e.texteFr, en: traduire(e.texteFr, "en") });
}

export class SessionTranscription {
  readonly appelId: string;
  readonly canaux: 1 | 2;
  readonly langue: Langue;
  readonly differe: boolean;
  sessionId: string | null = null;
  /** Bytes sent over all connections since the session id was issued. */
  octets = 0;
  private fini = false;
  private arreterRapports: (() => void) | null = null;
  private dernierId: string | null = null;
  private readonly horloge: Horloge;
  private readonly delais: typeof DELAIS_SESSION;

  constructor(private readonly o: OptionsSession) {
    this.appelId = o.appelId;
    this.canaux = o.canaux >= 2 ? 2 : 1;
    this.langue = langueValide(o.langue);
    this.differe = o.differe === true;
    this.horloge = o.horloge ?? horlogeReelle;
    this.delais = { ...DELAIS_SESSION, ...o.delais };
  }

  /** Seconds of audio, to the millisecond. */
  get secondesCumulees(): number {
    return Math.round((this.octets / (32000 * this.canaux)) * 1000) / 1000;
  }

  get termine(): boolean {
    return this.fini;
  }

  compterOctets(n: number): void {
    this.octets += n;
  }

  /** A key and the service's address from "transcription-jeton". */
  async cle(): Promise<Cle> {
    let r: Record<string, unknown>;
    try {
      r = await this.o.client.fonction(
        "transcription-jeton",
        {
          appelId: this.appelId,
          canaux: this.canaux,
          langue: this.langue,
          diarisation: true,
          session_id: this.sessionId,
          moteur: "soniox",
          ...(this.differe ? { differe: true } : {}),
        },
        { delaiMs: this.delais.cle },
      );
    } catch (e) {
      throw this.erreurCle(e);
    }
    const cle = texte(r?.access_token);
    const id = texte(r?.session_id);
    if (!cle || !id || (r.moteur !== undefined && r.moteur !== "soniox")) throw erreur("neDemarrePas");
    // The key travels in the first message: never to a plain-text address off this machine.
    const url = texte(r.url_websocket)
      ? adresseSure(r.url_websocket, ["wss:"])
      : (this.o.adresseService ?? adresseServiceParDefaut)();
    if (!url) throw erreur("neDemarrePas");
    if (id !== this.dernierId) this.octets = 0;
    this.dernierId = id;
    this.sessionId = id;
    return { cle, url };
  }

  private erreurCle(e: unknown): ErreurTranscription {
    if (!estErreurBackend(e)) return erreur("neDemarrePas");
    if (e.genre === "reseau") return erreur("horsLigne");
    if (e.code === "cle_serveur_absente") return erreur("pasEncore");
    if (
      this.differe &&
      e.genre === "fonction" &&
      (e.code === "differe_indisponible" ||
        (e.code === "erreur_base" && e.statut >= 500) ||
        (e.statut === 404 && e.code !== "session_introuvable"))
    )
      return erreur("differeIndisponible");
    if (e.code === "trop_de_sessions") return erreur("tropDeSessions");
    if (e.code === "soniox_indisponible" || e.code === "deepgram_indisponible") return erreur("neDemarrePas");
    return depuisBackend(e);
  }

  /** Reports the usage every minute until the session is finished. */
  demarrerRapports(): void {
    if (this.fini || this.arreterRapports) return;
    this.arreterRapports = repeter(this.horloge, this.delais.periode, () => {
      if (!this.fini) void this.rapport(false);
    });
  }

  private async rapport(fin: boolean): Promise<void> {
    const sessionId = this.sessionId;
    if (!sessionId) return;
    let renouveler = false;
    try {
      const r = await this.o.client.fonction<Record<string, unknown>>(
        "debit-transcription",
        { session_id: sessionId, secondes_cumulees: this.secondesCumulees, fin },
        { delaiMs: this.delais.rapport },
      );
      renouveler = !fin && r?.fin === true;
    } catch (e) {
      renouveler = estErreurBackend(e) && e.code === "session_introuvable";
    }
    // The backend closed this session: start a new one so that the rest of the call is counted.
    if (renouveler && !this.fini && this.sessionId === sessionId) {
      this.sessionId = null;
      this.octets = 0;
      this.cle().catch(() => {});
    }
  }

  /** Once: stops the reports and sends the final one. */
  async finir(): Promise<void> {
    if (this.fini) return;
    this.fini = true;
    this.arreterRapports?.();
    this.arreterRapports = null;
    await this.rapport(true);
  }
}

export { TEXTES };
