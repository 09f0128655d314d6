// The functions that answer as event streams in the model's format ("claude", "murmur",
// "support/chat"), with the stream faults: slow start, stall, cut, error event, odd stop reasons.
import type { ServerResponse } from "node:http";
import { Flux, jetonAleatoire, json } from "../commun.ts";
import { texte, type Projet } from "./projet.ts";
import type { Faute } from "./types.ts";

const TACHES_CONNUES = /^[a-z_]{2,40}$/;

export async function diffuserTexte(
  projet: Projet,
  res: ServerResponse,
  morceaux: string[],
  faute: Faute | null,
  entetes: Record<string, string>,
  stop: string,
  blocsAvant: (f: Flux) => number = () => 0,
) {
  const f = new Flux(res);
  f.ouvrir(entetes);
  f.evenement("message_start", { message: { id: `msg_${jetonAleatoire(6)}`, role: "assistant", content: [] } });
  const index = blocsAvant(f);
  f.evenement("content_block_start", { index, content_block: { type: "text", text: "" } });
  if (faute?.genre === "lent") await projet.attendre(faute.delaiMs ?? 1000);
  for (let i = 0; i < morceaux.length; i++) {
    if (f.ferme) return;
    f.evenement("content_block_delta", { index, delta: { type: "text_delta", text: morceaux[i] } });
    if (i === 0 && faute?.genre === "silence") {
      await projet.attendre(faute.delaiMs ?? 3600000);
      if (f.ferme) return;
    }
    if (i === Math.floor(morceaux.length / 2)) {
      if (faute?.genre === "coupure") return f.couper();
      if (faute?.genre === "erreur_flux") {
        f.evenement("error", { error: { type: "overloaded_error", message: "Overloaded" } });
        return f.finir();
      }
      f.evenement("ping", {});
    }
    if (projet.options.pasFluxMs) await projet.attendre(projet.options.pasFluxMs);
  }
  f.evenement("content_block_stop", { index });
  f.evenement("message_delta", { delta: { stop_reason: stop, stop_sequence: null }, usage: { output_tokens: 42 } });
  f.evenement("message_stop", {});
  f.finir();
}

export const decouper = (t: string, n = 12) => {
  const l: string[] = [];
  for (let i = 0; i < t.length; i += n) l.push(t.slice(i, i + n));
  return l.length ? l : [""];
};

function stopDe(faute: Faute | null, defaut = "end_turn") {
  if (faute?.genre === "max_tokens") return "max_tokens";
  if (faute?.genre === "refus") return "refusal";
  return defaut;
}

export async function claude(projet: Projet, res: ServerResponse, corps: Record<string, unknown>, faute: Faute | null) {
  const tache = texte(corps.tache);
  if (!TACHES_CONNUES.test(tache))
    return json(res, 400, { error: { type: "requete_invalide", message: "Tâche inconnue." } });
  let t =
    projet.reponsesClaude.get(tache) ??
    JSON.stringify({ tache, reponse: `Réponse de test pour « ${tache} ».`, points: ["Premier point", "Second point"] });
  if (faute?.genre === "prose") t = `Voici ma proposition :\n${t}\nBonne chance pour l'appel !`;
  await diffuserTexte(projet, res, decouper(t), faute, { "x-kv-modele": "modele-test-1" }, stopDe(faute));
}

export async function murmurFlux(projet: Projet, res: ServerResponse, corps: Record<string, unknown>, faute: Faute | null) {
  const messages = Array.isArray(corps.messages) ? corps.messages : [];
  const entetes: Record<string, string> = messages.length > 40 ? { "x-kv-historique": "coupe" } : {};
  const blocs = projet.reponseMurmur.blocs;
  const texteFinal = blocs.find((b) => b.type === "text");
  await diffuserTexte(
    projet,
    res,
    decouper(texte(texteFinal?.text)),
    faute,
    entetes,
    stopDe(faute, projet.reponseMurmur.stop),
    (f) => {
      // Every non-text block goes before the text block.
      let i = 0;
      for (const b of blocs) {
        if (b.type === "text") continue;
        if (b.type === "thinking") {
          f.evenement("content_block_start", { index: i, content_block: { type: "thinking", thinking: "", signature: "" } });
          f.evenement("content_block_delta", { index: i, delta: { type: "thinking_delta", thinking: texte(b.thinking) } });
          f.evenement("content_block_delta", {
            index: i,
            delta: { type: "signature_delta", signature: texte(b.signature) },
          });
        } else if (b.type === "redacted_thinking") {
          f.evenement("content_block_start", {
            index: i,
            content_block: { type: "redacted_thinking", data: texte(b.data) },
          });
        } else if (b.type === "tool_use") {
          f.evenement("content_block_start", {
            index: i,
            content_block: { type: "tool_use", id: b.id, name: b.name, input: {} },
          });
          const j = JSON.stringify(b.input ?? {});
          for (const m of decouper(j, 7))
            f.evenement("content_block_delta", { index: i, delta: { type: "input_json_delta", partial_json: m } });
        }
        f.evenement("content_block_stop", { index: i });
        i++;
      }
      return i;
    },
  );
}
