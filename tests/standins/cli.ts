// Starts a stand-in server for the end-to-end tests and prints one JSON line with its address;
// stops on SIGTERM or SIGINT. Usage: tsx standins/cli.ts backend
import { demarrerBackend } from "./backend.ts";

const quoi = process.argv[2] ?? "backend";
if (quoi !== "backend") {
  process.stderr.write(`stand-in inconnu : ${quoi}\n`);
  process.exit(2);
}
const s = await demarrerBackend({ confirmationAuto: process.env.KV_STANDIN_CONFIRMATION === "1" });
process.stdout.write(`${JSON.stringify({ url: s.url, cleAnonyme: s.cleAnonyme })}\n`);
const arreter = () => void s.arreter().then(() => process.exit(0));
process.on("SIGTERM", arreter);
process.on("SIGINT", arreter);
