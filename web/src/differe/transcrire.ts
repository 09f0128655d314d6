// The deferred transcription of one window of a stored file: the same engine as a live call, fed
// from the file at four times real time, in a session marked as deferred.
import type { FabriqueSocket } from "../transcription/connexion";
import { attendre, horlogeReelle, type Horloge } from "../transcription/horloge";
import { MoteurTranscription } from "../transcription/moteur";
import { SessionTranscription, type AppelFonction } from "../transcription/session";
import type { SegmentTranscript } from "../transcription/transcript";
import type { StockDiffere } from "./stock";
import { erreurDiffere } from "./textes";

/** 200 ms of audio per channel. */
const OCTETS_MORCEAU = 6400;
const MORCEAUX_PAR_LECTURE = 64;
const DUREE_MORCEAU_MS = 200;
/** After the audio: done once the service stays quiet this long… */
const CALME_MS = 2000;
/** …or after this long in any case. */
const ATTENTE_MAX_MS = 15000;
const VERIFICATION_MS = 200;

export interface OptionsTranscriptionDiffere {
  appelId: string;
  fichier: string;
  debut: number;
  fin: number;
  canaux: number;
  langue: unknown;
  stock: Pick<StockDiffere, "lire">;
  client: AppelFonction;
  annule?: () => boolean;
  /** 4 by default. */
  vitesse?: number;
  /** Wait for the service's last segments (yes by default). */
  attendreFin?: boolean;
  horloge?: Horloge;
  fabriqueSocket?: FabriqueSocket;
}

/** Splits interleaved 2-channel PCM into its two channels. */
export function separerCanaux(octets: Uint8Array): [Uint8Array, Uint8Array] {
  const trames = octets.length >> 2;
  const a = new Uint8Array(trames * 2);
  const b = new Uint8Array(trames * 2);
  for (let i = 0; i < trames; i++) {
    a[2 * i] = octets[4 * i];
    a[2 * i + 1] = octets[4 * i + 1];
    b[2 * i] = octets[4 * i + 2];
    b[2 * i + 1] = octets[4 * i + 3];
  }
  return [a, b];
}

function copie(v: Uint8Array): ArrayBuffer {
  return v.buffer.slice(v.byteOffset, v.byteOffset + v.byteLength) as ArrayBuffer;
}

/** The final segments of the window ("sd" ids), sorted by start. */
export async function transcrireDiffere(o: OptionsTranscriptionDiffere): Promise<SegmentTranscript[]> {
  if (o.fin <= o.debut) return [];
  const canaux: 1 | 2 = o.canaux >= 2 ? 2 : 1;
  const horloge = o.horloge ?? horlogeReelle;
  const vitesse = o.vitesse && o.vitesse > 0 ? o.vitesse : 4;
  const annule = o.annule ?? (() => false);
  const decalage = Math.floor(o.debut / (32 * canaux));

  const session = new SessionTranscription({
    client: o.client,
    appelId: o.appelId,
    canaux,
    langue: o.langue,
    differe: true,
    horloge,
  });
  const moteur = new MoteurTranscription(session, { horloge, fabriqueSocket: o.fabriqueSocket });
  const collectes: { s: SegmentTranscript; rang: number }[] = [];
  let dernierSegment = horloge.maintenant();
  let coupe = false;
  let finDemandee = false;

  const finir = async () => {
    finDemandee = true;
    await moteur.finir();
    await session.finir();
  };

  try {
    await moteur.ouvrir(
      session.langue,
      canaux,
      (seg) => {
        const texte = seg.texte.trim();
        if (!seg.final || !texte) return;
        const debutMs = Math.max(0, seg.debutMs);
        const s: SegmentTranscript = {
          id: `sd${decalage}_${collectes.length + 1}`,
          locuteur: seg.locuteur === "vous" ? "vous" : "prospect",
          texte,
          debutMs: debutMs + decalage,
          finMs: Math.max(debutMs, seg.finMs) + decalage,
        };
        if (s.locuteur === "prospect" && typeof seg.interlocuteur === "number" && seg.interlocuteur >= 1)
          s.interlocuteur = seg.interlocuteur;
        collectes.push({ s, rang: collectes.length });
        dernierSegment = horloge.maintenant();
      },
      (etat) => {
        // Closing at our own request is not a cut.
        if (!finDemandee && (etat === "coupee" || etat === "ferme")) coupe = true;
      },
    );
  } catch (e) {
    await session.finir();
    throw e;
  }
  session.demarrerRapports();

  try {
    const taillePiece = MORCEAUX_PAR_LECTURE * OCTETS_MORCEAU * canaux;
    const tailleMorceau = OCTETS_MORCEAU * canaux;
    let position = o.debut;
    while (position < o.fin) {
      if (annule()) throw erreurDiffere("annule");
      const lu = new Uint8Array(await o.stock.lire(o.fichier, position, Math.min(taillePiece, o.fin - position)));
      if (!lu.length) break;
      for (let i = 0; i < lu.length; i += tailleMorceau) {
        const morceau = lu.subarray(i, Math.min(i + tailleMorceau, lu.length));
        if (canaux === 1) moteur.envoyer(0, copie(morceau));
        else {
          const [a, b] = separerCanaux(morceau);
          moteur.envoyer(0, a.buffer as ArrayBuffer);
          moteur.envoyer(1, b.buffer as ArrayBuffer);
        }
        await attendre(horloge, DUREE_MORCEAU_MS / vitesse);
      }
      position += lu.length;
    }
  } catch (e) {
    await finir();
    throw e;
  }

  if (o.attendreFin !== false) {
    const debutAttente = horloge.maintenant();
    for (;;) {
      const t = horloge.maintenant();
      if (t - Math.max(dernierSegment, debutAttente) >= CALME_MS || t - debutAttente >= ATTENTE_MAX_MS || annule()) break;
      await attendre(horloge, VERIFICATION_MS);
    }
  }

  await finir();
  if (coupe && !collectes.length) throw erreurDiffere("coupee");
  return collectes.sort((a, b) => a.s.debutMs - b.s.debutMs || a.rang - b.rang).map((c) => c.s);
}
