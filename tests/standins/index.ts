export { demarrerBackend, type EtatCle, type Faute, type StandinBackend, type OptionsBackend } from "./backend.ts";
export { codeTotp } from "./commun.ts";
export { comparerMajLe, ErreurProcedure, MagasinSynchro, type Appelant } from "./synchro.ts";
export {
  demarrerTranscription,
  type FauteTranscription,
  type MessageScript,
  type OptionsTranscription,
  type Script,
  type StandinTranscription,
} from "./transcription.ts";
export { demarrerServices, type Services } from "./services.ts";
// A WebSocket client for tests that run the application's code under Node.
export { WebSocket as WebSocketNode } from "ws";
