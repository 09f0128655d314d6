// The backend stand-in and the speech-to-text stand-in together: the backend hands out the
// speech-to-text address, and the speech-to-text stand-in accepts only the keys the backend issued.
import { demarrerBackend, type OptionsBackend, type StandinBackend } from "./backend.ts";
import { demarrerTranscription, type OptionsTranscription, type StandinTranscription } from "./transcription.ts";

export interface Services {
  backend: StandinBackend;
  transcription: StandinTranscription;
  arreter(): Promise<void>;
}

export async function demarrerServices(
  o: { backend?: OptionsBackend; transcription?: Omit<OptionsTranscription, "cles"> } = {},
): Promise<Services> {
  const backend = await demarrerBackend(o.backend);
  const transcription = await demarrerTranscription({
    ...o.transcription,
    cles: (c) => backend.verifierCleTranscription(c),
  });
  backend.options.urlTranscription = transcription.url;
  return {
    backend,
    transcription,
    arreter: async () => {
      await transcription.arreter();
      await backend.arreter();
    },
  };
}
