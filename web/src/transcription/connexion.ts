// One streaming connection to the speech-to-text service: its configuration message, the send queue
// while it is not open, keep-alives, reconnection that keeps the audio time line, and the end of
// audio. Every socket callback first checks that its socket is still the current one, so late
// events of a replaced socket change nothing.
import { attendre, repeter, type Horloge } from "./horloge";
import { AnalyseurJetons, type Role, type Segment } from "./jetons";
import { erreur, ErreurTranscription, messageErreurService, type Texte } from "./textes";

/** 16000 samples per second, 2 bytes each. */
export const OCTETS_PAR_MS = 32;

export const DELAIS_CONNEXION = {
  /** Opening gives up after this long. */
  ouverture: 10000,
  /** The opening counts as successful once the socket stayed open this long. */
  stabilisation: 800,
  /** Checks for a keepalive every so often… */
  verificationKeepalive: 1000,
  /** …and sends one after this long without sending. */
  silenceKeepalive: 5000,
  /** Finishing waits this long for the service's last message. */
  fin: 2000,
  /** Wait before reconnection attempt n: n times this. */
  pasReconnexion: 500,
};
export const TENTATIVES_MAX = 3;
/** Audio kept while not connected: 5000 ms. */
export const FILE_MAX_OCTETS = 160000;

export type EtatConnexion = "connexion" | "ouvert" | "reconnexion" | "coupee" | "ferme";

/** The part of the WebSocket interface used here (the browser's, or a compatible one in tests). */
export interface SocketTranscription {
  binaryType: string;
  readonly readyState: number;
  send(d: string | ArrayBuffer | ArrayBufferView): void;
  close(): void;
  onopen: ((e: unknown) => void) | null;
  onmessage: ((e: { data: unknown }) => void) | null;
  onclose: ((e: unknown) => void) | null;
  onerror: ((e: unknown) => void) | null;
}
export type FabriqueSocket = (url: string) => SocketTranscription;

const OUVERT = 1;

export interface Cle {
  cle: string;
  url: string;
}

export interface OptionsConnexion {
  role: Role;
  langue: "fr" | "en" | "multi";
  diarisation: boolean;
  cle: () => Promise<Cle>;
  surSegment: (s: Segment) => void;
  surEtat: (etat: EtatConnexion, message?: ErreurTranscription) => void;
  /** Bytes actually sent to the service. */
  surOctets: (n: number) => void;
  horloge: Horloge;
  fabriqueSocket: FabriqueSocket;
  delais?: Partial<typeof DELAIS_CONNEXION>;
}

const KEEPALIVE = JSON.stringify({ type: "keepalive" });

/** The configuration message, members in the service's order. */
export function messageConfiguration(cle: string, langue: string, diarisation: boolean): string {
  return JSON.stringify({
    api_key: cle,
    audio_format: "pcm_s16le",
    enable_endpoint_detection: true,
    enable_speaker_diarization: diarisation,
    language_hints: langue === "en" ? ["en"] : langue === "multi" ? ["fr", "en"] : ["fr"],
    max_endpoint_delay_ms: 1000,
    model: "stt-rt-v5",
    num_channels: 1,
    sample_rate: 16000,
  });
}

const decodeur = new TextDecoder("utf-8");

function texteMessage(d: unknown): string | null {
  if (typeof d === "string") return d;
  if (d instanceof ArrayBuffer) return decodeur.decode(d);
  if (ArrayBuffer.isView(d)) return decodeur.decode(d);
  return null;
}

function longueur(d: ArrayBuffer | ArrayBufferView): number {
  return d.byteLength;
}

export class ConnexionTranscription {
  private socket: SocketTranscription | null = null;
  /** The configuration was sent on the current socket. */
  private ouvert = false;
  /** Closing was asked, or the connection was given up. */
  private ferme = false;
  private tentatives = 0;
  private livres = 0;
  private decalage = 0;
  private file: (ArrayBuffer | ArrayBufferView)[] = [];
  private octetsFile = 0;
  private dernierEnvoi = 0;
  private arreterKeepalive: (() => void) | null = null;
  private libererFin: (() => void) | null = null;
  private fermeAnnonce = false;
  private readonly analyseur: AnalyseurJetons;
  private readonly delais: typeof DELAIS_CONNEXION;

  constructor(private readonly o: OptionsConnexion) {
    this.analyseur = new AnalyseurJetons(o.role);
    this.delais = { ...DELAIS_CONNEXION, ...o.delais };
  }

  get role(): Role {
    return this.o.role;
  }

  /** Bytes of audio on this connection's time line (sent, or dropped from the queue). */
  get octetsLivres(): number {
    return this.livres;
  }

  get decalageMs(): number {
    return this.decalage;
  }

  /** First opening; rejects with the message to show. */
  ouvrir(): Promise<void> {
    return this.tenter();
  }

  private async tenter(): Promise<void> {
    const { cle, url } = await this.o.cle();
    if (this.ferme) return;
    await new Promise<void>((ok, ko) => {
      let ws: SocketTranscription;
      try {
        ws = this.o.fabriqueSocket(url);
      } catch {
        // An address the page may not reach (policy, syntax) behaves as a service out of reach.
        ko(erreur("neRepondPas"));
        return;
      }
      ws.binaryType = "arraybuffer";
      this.socket = ws;
      let regle = false;
      let annulerStabilisation: (() => void) | null = null;
      const annulerDelai = this.o.horloge.delai(this.delais.ouverture, () => {
        if (regle) return;
        ws.close();
        echouer(erreur("neRepondPas"));
      });
      const echouer = (e: ErreurTranscription) => {
        if (regle) return;
        regle = true;
        annulerDelai();
        annulerStabilisation?.();
        if (this.socket === ws) {
          this.socket = null;
          this.ouvert = false;
          this.stopperKeepalive();
          this.emettre(this.analyseur.vider());
        }
        ws.close();
        ko(e);
      };

      ws.onopen = () => {
        if (regle) return;
        if (this.socket !== ws) {
          ws.close();
          return;
        }
        this.decalage = Math.round(this.livres / OCTETS_PAR_MS);
        ws.send(messageConfiguration(cle, this.o.langue, this.o.diarisation));
        this.ouvert = true;
        this.dernierEnvoi = this.o.horloge.maintenant();
        this.envoyerFile();
        this.demarrerKeepalive();
        annulerStabilisation = this.o.horloge.delai(this.delais.stabilisation, () => {
          if (regle || this.socket !== ws || ws.readyState !== OUVERT) return;
          regle = true;
          annulerDelai();
          ok();
        });
      };
      ws.onmessage = (e) => {
        if (this.socket !== ws) return;
        const texte = texteMessage(e.data);
        if (texte === null) return;
        const r = this.analyseur.lire(texte, this.decalage);
        if (!r) return;
        if ("erreur" in r) {
          if (!regle) echouer(new ErreurTranscription(messageErreurService(r.erreur.code)));
          else this.erreurApresOuverture(r.erreur.code, r.erreur.type);
          return;
        }
        this.tentatives = 0;
        this.emettre(r.segments);
        if (r.fini) {
          ws.close();
          this.libererFin?.();
        }
      };
      ws.onerror = () => {
        // The close that follows decides.
      };
      ws.onclose = () => {
        if (!regle) {
          echouer(erreur("neRepondPas"));
          return;
        }
        if (this.socket === ws) this.fermeture();
      };
    });
  }

  private emettre(segments: Segment[]): void {
    for (const s of segments) this.o.surSegment(s);
  }

  private erreurApresOuverture(code: number, type: string): void {
    if (![400, 401, 402, 403].includes(code) || type === "temp_api_key_session_expired") return;
    // A refused key or setting will not get better by reconnecting.
    this.ferme = true;
    this.abandonnerSocket();
    this.o.surEtat("coupee", new ErreurTranscription(messageErreurService(code)));
  }

  private abandonnerSocket(): void {
    const ws = this.socket;
    this.socket = null;
    this.ouvert = false;
    this.stopperKeepalive();
    this.emettre(this.analyseur.vider());
    ws?.close();
  }

  /** The current socket closed after a successful opening. */
  private fermeture(): void {
    this.socket = null;
    this.ouvert = false;
    this.stopperKeepalive();
    this.emettre(this.analyseur.vider());
    if (this.ferme) {
      this.libererFin?.();
      this.annoncerFerme();
    } else void this.reconnecter();
  }

  private annoncerFerme(): void {
    if (this.fermeAnnonce) return;
    this.fermeAnnonce = true;
    this.o.surEtat("ferme");
  }

  private async reconnecter(): Promise<void> {
    this.tentatives++;
    if (this.tentatives > TENTATIVES_MAX) {
      this.ferme = true;
      this.o.surEtat("coupee", erreur("arretee"));
      return;
    }
    this.o.surEtat("reconnexion");
    await attendre(this.o.horloge, this.delais.pasReconnexion * this.tentatives);
    if (this.ferme) return;
    try {
      await this.tenter();
    } catch {
      if (!this.ferme) void this.reconnecter();
      return;
    }
    if (!this.ferme && this.socket) this.o.surEtat("ouvert");
  }

  // ---- Audio ------------------------------------------------------------------------------------

  envoyer(pcm: ArrayBuffer | ArrayBufferView): void {
    const n = longueur(pcm);
    if (this.ferme || n === 0) return;
    const ws = this.socket;
    if (ws && this.ouvert && ws.readyState === OUVERT) {
      this.envoyerMaintenant(ws, pcm, n);
      return;
    }
    this.file.push(pcm);
    this.octetsFile += n;
    // The oldest audio goes, but keeps its place on the time line.
    while (this.octetsFile > FILE_MAX_OCTETS) {
      const perdu = longueur(this.file.shift()!);
      this.octetsFile -= perdu;
      this.livres += perdu;
    }
  }

  private envoyerMaintenant(ws: SocketTranscription, pcm: ArrayBuffer | ArrayBufferView, n: number): void {
    ws.send(pcm);
    this.livres += n;
    this.dernierEnvoi = this.o.horloge.maintenant();
    this.o.surOctets(n);
  }

  private envoyerFile(): void {
    const ws = this.socket!;
    const file = this.file;
    this.file = [];
    this.octetsFile = 0;
    for (const pcm of file) this.envoyerMaintenant(ws, pcm, longueur(pcm));
  }

  private demarrerKeepalive(): void {
    this.stopperKeepalive();
    this.arreterKeepalive = repeter(this.o.horloge, this.delais.verificationKeepalive, () => {
      const ws = this.socket;
      if (!ws || !this.ouvert || ws.readyState !== OUVERT) return;
      const t = this.o.horloge.maintenant();
      if (t - this.dernierEnvoi < this.delais.silenceKeepalive) return;
      ws.send(KEEPALIVE);
      this.dernierEnvoi = t;
    });
  }

  private stopperKeepalive(): void {
    this.arreterKeepalive?.();
    this.arreterKeepalive = null;
  }

  // ---- End ------------------------------------------------------------------------------------

  /** Ends the audio and waits (at most 2 s) for the service's last segments. */
  async finir(): Promise<void> {
    if (this.ferme && !this.socket) return;
    this.ferme = true;
    this.stopperKeepalive();
    this.file = [];
    this.octetsFile = 0;
    const ws = this.socket;
    if (!ws || !this.ouvert || ws.readyState !== OUVERT) {
      this.socket = null;
      this.ouvert = false;
      ws?.close();
      this.emettre(this.analyseur.vider());
      this.annoncerFerme();
      return;
    }
    ws.send(new ArrayBuffer(0));
    await new Promise<void>((ok) => {
      const annuler = this.o.horloge.delai(this.delais.fin, () => fin());
      const fin = () => {
        annuler();
        this.libererFin = null;
        ok();
      };
      this.libererFin = fin;
    });
    if (this.socket === ws) {
      this.socket = null;
      this.ouvert = false;
      ws.close();
      // Whatever the service finalised before going quiet is kept.
      this.emettre(this.analyseur.vider());
    }
    this.annoncerFerme();
  }
}

export type { Texte };
