// Starts the stand-in servers for the end-to-end tests and prints one JSON line with their
// addresses; stops on SIGTERM or SIGINT. Usage: tsx standins/cli.ts backend
//
// The backend comes with its speech-to-text stand-in. KV_STANDIN_TRANSCRIPTION may name a JSON file
// with the speech-to-text options ({"paroles": {"vous": [...], "prospect": [...]}, "seuilParole": …}).
import { readFileSync } from "node:fs";
import { demarrerServices } from "./services.ts";

const quoi = process.argv[2] ?? "backend";
if (quoi !== "backend") {
  process.stderr.write(`stand-in inconnu : ${quoi}\n`);
  process.exit(2);
}
const fichier = process.env.KV_STANDIN_TRANSCRIPTION;
const transcription = fichier ? JSON.parse(readFileSync(fichier, "utf8")) : {};
const s = await demarrerServices({
  backend: { confirmationAuto: process.env.KV_STANDIN_CONFIRMATION === "1" },
  transcription,
});
process.stdout.write(
  `${JSON.stringify({ url: s.backend.url, cleAnonyme: s.backend.cleAnonyme, urlTranscription: s.transcription.url })}\n`,
);
const arreter = () => void s.arreter().then(() => process.exit(0));
process.on("SIGTERM", arreter);
process.on("SIGINT", arreter);
