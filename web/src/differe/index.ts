// Calls made without live help: the host's store of their audio and its transcription afterwards.
export {
  aideLiveParDefaut,
  ATTENTE_RATTRAPAGE_MS,
  fusionner,
  NettoyageOrphelins,
  ouvrirStockAppel,
  transcrireAvantAnalyse,
  TranscriptDiffere,
  type AppelAvecAudio,
} from "./appel";
export { fenetreFichier, StockDiffere, type AudioDiffere } from "./stock";
export { separerCanaux, transcrireDiffere, type OptionsTranscriptionDiffere } from "./transcrire";
