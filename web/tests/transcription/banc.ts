// Shared set-up of the transcription tests over the loopback: the backend and speech-to-text
// stand-ins, a signed-in backend client, a clock moved by hand, and engines built on them.
import { afterEach } from "vitest";
import { connexionMotDePasse } from "../../src/backend/auth";
import { ClientBackend } from "../../src/backend/client";
import { CoffreMemoire } from "../../src/backend/session";
import type { FabriqueSocket } from "../../src/transcription/connexion";
import type { Segment } from "../../src/transcription/jetons";
import { MoteurTranscription, type EtatMoteur } from "../../src/transcription/moteur";
import { SessionTranscription, type OptionsSession } from "../../src/transcription/session";
import { demarrerServices, WebSocketNode, type MessageScript, type Services } from "../../../tests/standins/index.ts";
import { attendreQue, HorlogeManuelle } from "./horloge";

const ouverts: Services[] = [];
afterEach(async () => {
  while (ouverts.length) await ouverts.pop()!.arreter();
});

export const fabriqueNode: FabriqueSocket = (url) => new WebSocketNode(url) as unknown as ReturnType<FabriqueSocket>;

/** 100 ms of audio (silence), the size of a capture packet. */
export const paquet = (ms = 100) => new ArrayBuffer(ms * 32);

export type J = { text: string; is_final?: boolean; speaker?: string; start_ms?: number; end_ms?: number };
export const fin = (text: string, start_ms: number, end_ms: number, speaker?: string): J => ({
  text,
  is_final: true,
  start_ms,
  end_ms,
  speaker,
});
export const prov = (text: string, start_ms: number, end_ms: number, speaker?: string): J => ({
  text,
  is_final: false,
  start_ms,
  end_ms,
  speaker,
});

export interface Banc {
  services: Services;
  client: ClientBackend;
  horloge: HorlogeManuelle;
  session(o?: Partial<OptionsSession>): SessionTranscription;
  moteur(s?: SessionTranscription): MoteurTranscription;
  /** Opens an engine and lets its connections settle; records its segments and states. */
  ouvrir(m: MoteurTranscription, sources: number): Promise<Journal>;
  clesDemandees(): number;
}

export interface Journal {
  segments: Segment[];
  etats: [EtatMoteur, string | undefined][];
}

export async function banc(
  o: { scripts?: { vous?: MessageScript[]; prospect?: MessageScript[]; rang?: MessageScript[][] }; dureeCle?: number } = {},
): Promise<Banc> {
  const services = await demarrerServices({
    backend: { pasFluxMs: 0, dureeCleTranscription: o.dureeCle ?? 300 },
    transcription: {
      script: (config, rang) =>
        o.scripts?.rang?.[rang] ?? (config.enable_speaker_diarization ? o.scripts?.prospect : o.scripts?.vous) ?? [],
    },
  });
  ouverts.push(services);
  const client = new ClientBackend({
    config: () => ({ url: services.backend.url, cleAnonyme: services.backend.cleAnonyme }),
    coffre: new CoffreMemoire(),
    attendre: async () => {},
  });
  services.backend.creerUtilisateur({ email: "lea@exemple.fr", motDePasse: "motdepasse-solide" });
  await connexionMotDePasse(client, "lea@exemple.fr", "motdepasse-solide");
  const horloge = new HorlogeManuelle();
  const b: Banc = {
    services,
    client,
    horloge,
    session: (x = {}) => new SessionTranscription({ client, appelId: "ap_test", canaux: 2, langue: "fr", horloge, ...x }),
    moteur: (s) => new MoteurTranscription(s ?? b.session(), { horloge, fabriqueSocket: fabriqueNode }),
    async ouvrir(m, sources) {
      const j: Journal = { segments: [], etats: [] };
      const avant = services.transcription.connexions.filter((c) => c.config).length;
      const attendu = avant + (sources >= 2 ? 2 : 1);
      const p = m.ouvrir(
        "fr",
        sources,
        (s) => j.segments.push(s),
        (e, msg) => j.etats.push([e, msg?.message]),
      );
      let echec: unknown = null;
      p.catch((e) => (echec = e));
      await attendreQue(
        () => echec || services.transcription.connexions.filter((c) => c.config).length >= attendu,
        "configuration reçue",
      );
      await horloge.avancer(800);
      await p;
      return j;
    },
    clesDemandees: () => services.backend.vues("functions/v1/transcription-jeton").length,
  };
  return b;
}

export async function erreurDe(p: Promise<unknown>): Promise<any> {
  try {
    await p;
  } catch (e) {
    return e;
  }
  throw new Error("la promesse devait échouer");
}
