export { demarrerBackend, type Faute, type StandinBackend, type OptionsBackend } from "./backend.ts";
export { codeTotp } from "./commun.ts";
export { comparerMajLe, MagasinSynchro } from "./synchro.ts";
