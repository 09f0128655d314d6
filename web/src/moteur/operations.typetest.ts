// Type-level checks of the Engine calls, run by `tsc --noEmit` (never executed): a misspelt
// operation, a wrongly typed or extra argument and a misread result must not compile.
import { brut, json } from "./index";

export async function verifierTypesOperations(): Promise<void> {
  // Well-typed calls compile, and their results carry the declared types.
  const langue: "fr" | "en" = await brut("definirLangue", "en");
  const requete = await json("requete", "objection", { appelId: "a" }, "claude-haiku-4-5");
  const maxTokens: number = requete.maxTokens;
  const effort: string | null = requete.effort;
  const n: number = await json("maxQuestionsAReperer");
  const ok: "ok" = await brut("chargerEtat", '{"contacts":[]}');
  const texte: string = await brut("donnees");
  const contact = await json("contexteContact", "ct_1");
  void [langue, maxTokens, effort, n, ok, texte, contact];

  // @ts-expect-error a misspelt operation
  await json("donnes");
  // @ts-expect-error an operation the Engine does not have
  await brut("version");
  // @ts-expect-error a text argument given a number
  await json("detecterObjection", 42);
  // @ts-expect-error a missing argument
  await json("consigneLive", "objection");
  // @ts-expect-error one argument too many
  await brut("langue", "fr");
  // @ts-expect-error an object where the task name goes
  await json("requete", { tache: "objection" }, {}, "m");
  // @ts-expect-error a boolean result read as a text
  const faux: string = await json("effortSupporte", "claude-haiku-4-5");
  // @ts-expect-error a structured result read as its value in a raw call
  const objet: Record<string, unknown> = await brut("donnees");
  void [faux, objet];
}
