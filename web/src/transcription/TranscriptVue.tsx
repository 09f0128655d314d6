// The live transcript as the salesperson sees it: final lines with their speaker and time, the
// interim line of each side, and the state of the transcription when it is not plainly running.
import { t, type Textes } from "../i18n";
import { useLayoutEffect, useRef } from "preact/hooks";
import type { Segment } from "./jetons";
import type { EtatMoteur } from "./moteur";
import type { SegmentTranscript, TranscriptLive } from "./transcript";

const TEXTES = {
  vous: { fr: "Vous", en: "You" },
  prospect: { fr: "Prospect", en: "Prospect" },
  reconnexion: { fr: "Transcription : reconnexion…", en: "Transcription: reconnecting…" },
  vide: { fr: "La transcription apparaîtra ici.", en: "The transcript will appear here." },
} satisfies Textes;

/** "Vous", "Prospect", or "Prospect 2" and so on for the other voices. */
export function libelleLocuteur(s: Pick<SegmentTranscript, "locuteur" | "interlocuteur">): string {
  if (s.locuteur === "vous") return t(TEXTES, "vous");
  const n = s.interlocuteur;
  return n && n > 1 ? `${t(TEXTES, "prospect")} ${n}` : t(TEXTES, "prospect");
}

/** Minutes and seconds from the start of the call. */
export function horodatage(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
}

function Ligne({ s, interim }: { s: SegmentTranscript | Segment; interim?: boolean }) {
  return (
    <p class={`transcript-ligne transcript-${s.locuteur}${interim ? " transcript-interim" : ""}`}>
      <span class="transcript-temps">{horodatage(s.debutMs)}</span> <strong>{libelleLocuteur(s)}</strong> {s.texte}
    </p>
  );
}

export interface EtatTranscription {
  etat: EtatMoteur | "connexion";
  /** The message of a transcription that stopped. */
  message?: string;
}

export function TranscriptVue({ transcript, etat }: { transcript: TranscriptLive; etat?: EtatTranscription }) {
  // Reading the version re-renders on every change of the final lines.
  void transcript.version.value;
  const { vous, prospect } = transcript.interims.value;
  const segments = transcript.segments;
  // Follows the latest line unless the user scrolled up to read an earlier one.
  const boite = useRef<HTMLDivElement>(null);
  const colle = useRef(true);
  useLayoutEffect(() => {
    const b = boite.current;
    if (b && colle.current) b.scrollTop = b.scrollHeight;
  });
  const surDefilement = () => {
    const b = boite.current;
    if (b) colle.current = b.scrollHeight - b.scrollTop - b.clientHeight < 48;
  };
  return (
    <div class="transcript" aria-live="polite" ref={boite} onScroll={surDefilement}>
      {etat?.etat === "reconnexion" && <p class="transcript-etat">{t(TEXTES, "reconnexion")}</p>}
      {etat?.etat === "coupee" && etat.message && (
        <p class="transcript-etat transcript-erreur" role="alert">
          {etat.message}
        </p>
      )}
      {!segments.length && !vous && !prospect && <p class="transcript-vide">{t(TEXTES, "vide")}</p>}
      {segments.map((s) => (
        <Ligne key={s.id} s={s} />
      ))}
      {prospect && <Ligne s={prospect} interim />}
      {vous && <Ligne s={vous} interim />}
    </div>
  );
}
