// Stand-in for the real-time speech-to-text service, on the loopback only. Speaks its WebSocket
// protocol: a configuration message first (its key must be one the backend stand-in issued), then
// raw PCM (16 kHz, 16-bit, mono: 32 bytes per ms), keepalives, and an empty message for the end of
// audio, answered with the last finals and `finished`. What it "hears" comes from a script keyed to
// the audio time, or, in speech mode, from the speech it detects in the audio it receives. Faults on
// demand. Nothing is logged.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo, Socket } from "node:net";
import { WebSocketServer, type RawData, type WebSocket } from "ws";
import type { EtatCle } from "./backend.ts";

export const CHEMIN = "/transcribe-websocket";
const OCTETS_PAR_MS = 32;

export interface JetonScript {
  text: string;
  is_final?: boolean;
  speaker?: string | number;
  start_ms?: number;
  end_ms?: number;
}

/** One message of the script, sent once the connection has received `aMs` of audio. */
export interface MessageScript {
  aMs: number;
  tokens?: JetonScript[];
  /** Sent as is instead of `tokens` (malformed messages, odd members). */
  brut?: string;
}

export type Script = MessageScript[];

export interface ConfigRecue {
  api_key?: unknown;
  audio_format?: unknown;
  enable_speaker_diarization?: unknown;
  language_hints?: unknown;
  model?: unknown;
  num_channels?: unknown;
  sample_rate?: unknown;
  [cle: string]: unknown;
}

export type GenreFauteTranscription =
  | "erreur_avant" // an error message in answer to the configuration
  | "erreur_apres" // an error message once `apresMs` of audio arrived, then the socket closes
  | "cle_expiree" // the temporary key's session expires after `apresMs` of audio
  | "coupure" // the socket is cut without a close frame after `apresMs` of audio
  | "refus" // the upgrade is refused with an HTTP status
  | "sans_fin"; // the end of audio is never answered

export interface FauteTranscription {
  genre: GenreFauteTranscription;
  code?: number;
  type?: string;
  message?: string;
  apresMs?: number;
  statut?: number;
  /** How many connections it applies to (1 by default). */
  fois?: number;
}

export interface ConnexionVue {
  config: ConfigRecue | null;
  etatCle: EtatCle | null;
  /** Audio bytes received. */
  octets: number;
  keepalives: number;
  finAudio: boolean;
  fermee: boolean;
  /** Messages sent to the client, parsed. */
  envoyes: Record<string, unknown>[];
  /** Speech mode: the runs of speech heard, in ms of this connection's audio. */
  parole: { debutMs: number; finMs: number }[];
  /** Loudness (RMS, 0 to 1) of every 100 ms of audio received. */
  niveaux: number[];
}

export interface OptionsTranscription {
  /** How the backend stand-in sees a key. */
  cles: (cle: string) => EtatCle;
  /** The script of a connection (by its configuration and its rank among all connections). */
  script?: (config: ConfigRecue, rang: number) => Script;
  /**
   * Speech mode: sentences said on each side, in order; the next one is emitted as final tokens at
   * the end of each run of speech heard on a connection ("vous" without diarisation, "prospect"
   * with it).
   */
  paroles?: { vous: string[]; prospect: string[] };
  /** RMS above which a 100 ms frame counts as speech (speech mode). */
  seuilParole?: number;
  /** Silence that ends a run of speech, ms (speech mode). */
  silenceFinMs?: number;
}

export interface StandinTranscription {
  /** The WebSocket address, with the service's path. */
  url: string;
  connexions: ConnexionVue[];
  fautes: FauteTranscription[];
  ajouterFaute(f: FauteTranscription): void;
  /** Upgrades refused so far. */
  refus: number;
  arreter(): Promise<void>;
}

function rmsTrame(pcm: Buffer): number {
  const n = pcm.length >> 1;
  if (!n) return 0;
  let s = 0;
  for (let i = 0; i < n; i++) {
    const v = pcm.readInt16LE(i * 2) / 32768;
    s += v * v;
  }
  return Math.sqrt(s / n);
}

function configValide(c: ConfigRecue): boolean {
  return (
    typeof c.api_key === "string" &&
    c.audio_format === "pcm_s16le" &&
    c.sample_rate === 16000 &&
    c.num_channels === 1 &&
    typeof c.model === "string" &&
    c.model !== "" &&
    typeof c.enable_speaker_diarization === "boolean" &&
    Array.isArray(c.language_hints)
  );
}

export async function demarrerTranscription(o: OptionsTranscription): Promise<StandinTranscription> {
  const connexions: ConnexionVue[] = [];
  const fautes: FauteTranscription[] = [];
  const sockets = new Set<WebSocket>();
  const brutes = new Set<Socket>();
  const etat = { refus: 0 };
  const seuil = o.seuilParole ?? 0.02;
  const silenceFin = o.silenceFinMs ?? 500;
  const parolesRestantes = { vous: [...(o.paroles?.vous ?? [])], prospect: [...(o.paroles?.prospect ?? [])] };

  function prendreFaute(): FauteTranscription | null {
    const f = fautes[0];
    if (!f) return null;
    f.fois = (f.fois ?? 1) - 1;
    if (f.fois <= 0) fautes.shift();
    return f;
  }

  const serveur: Server = createServer((req, res) => {
    // A plain request reads what the connections received (tests driven from another process).
    if (req.method === "GET" && req.url === "/etat") {
      res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify({ connexions }));
      return;
    }
    res.writeHead(426).end();
  });
  serveur.on("connection", (s) => {
    brutes.add(s);
    s.on("close", () => brutes.delete(s));
  });
  const wss = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 });

  serveur.on("upgrade", (req: IncomingMessage, socket: Socket, tete: Buffer) => {
    const chemin = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    if (chemin !== CHEMIN) {
      socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
      return;
    }
    const faute = prendreFaute();
    if (faute?.genre === "refus") {
      etat.refus++;
      const statut = faute.statut ?? 503;
      socket.end(`HTTP/1.1 ${statut} Refus\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    wss.handleUpgrade(req, socket, tete, (ws) => servir(ws, faute));
  });

  function servir(ws: WebSocket, faute: FauteTranscription | null) {
    sockets.add(ws);
    const rang = connexions.length;
    const vue: ConnexionVue = {
      config: null,
      etatCle: null,
      octets: 0,
      keepalives: 0,
      finAudio: false,
      fermee: false,
      envoyes: [],
      parole: [],
      niveaux: [],
    };
    connexions.push(vue);
    let script: Script = [];
    let prochain = 0;
    let interimCourant: JetonScript[] = [];
    let fauteFaite = false;
    let role: "vous" | "prospect" = "vous";
    // Speech mode: frames of 100 ms.
    let trame = Buffer.alloc(0);
    let run: { debut: number; dernierSon: number } | null = null;

    const envoyer = (m: Record<string, unknown>) => {
      if (ws.readyState !== ws.OPEN) return;
      vue.envoyes.push(m);
      ws.send(JSON.stringify(m));
    };
    const envoyerJetons = (tokens: JetonScript[]) => {
      envoyer({
        tokens,
        final_audio_proc_ms: Math.floor(vue.octets / OCTETS_PAR_MS),
        total_audio_proc_ms: Math.floor(vue.octets / OCTETS_PAR_MS),
      });
      const nonFinals = tokens.filter((t) => !t.is_final);
      if (tokens.length) interimCourant = nonFinals;
    };
    const erreur = (code: number, type: string, message: string) =>
      envoyer({ error_code: code, error_type: type, error_message: message });

    const audioMs = () => Math.floor(vue.octets / OCTETS_PAR_MS);

    function jouerScript() {
      const t = audioMs();
      while (prochain < script.length && script[prochain].aMs <= t) {
        const m = script[prochain++];
        if (m.brut !== undefined) {
          if (ws.readyState === ws.OPEN) ws.send(m.brut);
        } else envoyerJetons(m.tokens ?? []);
      }
    }

    function fauteEnCours() {
      if (!faute || fauteFaite || audioMs() < (faute.apresMs ?? 1000)) return;
      if (faute.genre === "erreur_apres") {
        fauteFaite = true;
        erreur(faute.code ?? 503, faute.type ?? "service_unavailable", faute.message ?? "Service temporarily unavailable.");
        ws.close(1011);
      } else if (faute.genre === "cle_expiree") {
        fauteFaite = true;
        erreur(401, "temp_api_key_session_expired", faute.message ?? "Temporary API key session expired.");
        ws.close(1008);
      } else if (faute.genre === "coupure") {
        fauteFaite = true;
        ws.terminate();
      }
    }

    function enonce(debut: number, fin: number): JetonScript[] | null {
      const phrase = parolesRestantes[role].shift();
      if (!phrase) return null;
      const mots = phrase.split(/\s+/).filter(Boolean);
      const pas = (fin - debut) / mots.length;
      return mots.map((m, i) => ({
        text: i ? ` ${m}` : m,
        is_final: true,
        ...(role === "prospect" ? { speaker: "1" } : {}),
        start_ms: Math.round(debut + pas * i),
        end_ms: Math.round(debut + pas * (i + 1)),
      }));
    }

    function ecouter(pcm: Buffer) {
      if (!o.paroles) return;
      trame = Buffer.concat([trame, pcm]);
      while (trame.length >= 3200) {
        const t = trame.subarray(0, 3200);
        trame = trame.subarray(3200);
        const finTrame = (vue.niveaux.length + 1) * 100;
        const niveau = rmsTrame(t);
        vue.niveaux.push(niveau);
        if (niveau >= seuil) {
          if (!run) run = { debut: finTrame - 100, dernierSon: finTrame };
          else run.dernierSon = finTrame;
        } else if (run && finTrame - run.dernierSon >= silenceFin) {
          finirRun();
        }
      }
    }

    function finirRun() {
      if (!run) return;
      vue.parole.push({ debutMs: run.debut, finMs: run.dernierSon });
      const jetons = enonce(run.debut, run.dernierSon);
      run = null;
      if (jetons) envoyerJetons([...jetons, { text: "<end>", is_final: true }]);
    }

    ws.on("message", (donnees: RawData, binaire: boolean) => {
      const b = Array.isArray(donnees) ? Buffer.concat(donnees) : Buffer.from(donnees as ArrayBuffer);
      if (!vue.config) {
        let c: ConfigRecue | null = null;
        try {
          c = binaire ? null : (JSON.parse(b.toString("utf8")) as ConfigRecue);
        } catch {
          c = null;
        }
        if (!c || typeof c !== "object" || !configValide(c)) {
          erreur(400, "invalid_request", "Invalid configuration.");
          ws.close(1008);
          return;
        }
        vue.config = c;
        vue.etatCle = o.cles(String(c.api_key));
        if (vue.etatCle !== "valide") {
          erreur(401, vue.etatCle === "expiree" ? "temp_api_key_expired" : "unauthenticated", "Invalid API key.");
          ws.close(1008);
          return;
        }
        if (faute?.genre === "erreur_avant") {
          erreur(
            faute.code ?? 503,
            faute.type ?? "service_unavailable",
            faute.message ?? "Service temporarily unavailable.",
          );
          ws.close(1011);
          return;
        }
        role = c.enable_speaker_diarization ? "prospect" : "vous";
        script = [...(o.script?.(c, rang) ?? [])].sort((a, z) => a.aMs - z.aMs);
        jouerScript();
        return;
      }
      if (!binaire) {
        let m: Record<string, unknown> | null = null;
        try {
          m = JSON.parse(b.toString("utf8"));
        } catch {
          m = null;
        }
        if (m?.type === "keepalive") vue.keepalives++;
        return;
      }
      if (b.length === 0) {
        vue.finAudio = true;
        if (faute?.genre === "sans_fin") return;
        finirRun();
        if (interimCourant.length) envoyerJetons(interimCourant.map((t) => ({ ...t, is_final: true })));
        envoyer({ tokens: [], finished: true });
        ws.close(1000);
        return;
      }
      if (vue.finAudio) return;
      vue.octets += b.length;
      ecouter(b);
      jouerScript();
      fauteEnCours();
    });
    ws.on("close", () => {
      vue.fermee = true;
      sockets.delete(ws);
    });
    ws.on("error", () => {});
  }

  await new Promise<void>((ok, ko) => {
    serveur.once("error", ko);
    serveur.listen(0, "127.0.0.1", () => ok());
  });
  const port = (serveur.address() as AddressInfo).port;

  return {
    url: `ws://127.0.0.1:${port}${CHEMIN}`,
    connexions,
    fautes,
    ajouterFaute: (f) => fautes.push({ ...f }),
    get refus() {
      return etat.refus;
    },
    arreter: () =>
      new Promise<void>((ok) => {
        for (const ws of sockets) ws.terminate();
        for (const s of brutes) s.destroy();
        wss.close();
        serveur.close(() => ok());
      }),
  };
}
