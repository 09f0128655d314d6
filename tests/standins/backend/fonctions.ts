// The functions under "functions/v1/": the streamed ones, the speech-to-text keys and metering,
// the calendar, and ticket attachments.
import { randomUUID } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import { jetonAleatoire, json } from "../commun.ts";
import { routeAgenda } from "./agenda.ts";
import { claude, decouper, diffuserTexte, murmurFlux } from "./flux.ts";
import { aalManquant, objet, texte, type Projet } from "./projet.ts";
import type { Faute } from "./types.ts";

export async function routeFonction(
  projet: Projet,
  req: IncomingMessage,
  res: ServerResponse,
  nom: string,
  corps: unknown,
  faute: Faute | null,
) {
  const { options, transcription, clesTranscription } = projet;
  if (nom === "etat") return json(res, 200, { agendaFournisseurs: options.agendaFournisseurs });
  const p = projet.porteur(req);
  if (!p) return json(res, 401, { code: 401, message: "Invalid JWT" });
  if (aalManquant(p))
    return json(res, 401, {
      error: { type: "insufficient_aal", message: "Tapez d'abord votre code de double authentification." },
      code: "insufficient_aal",
    });
  if (req.method !== "POST")
    return json(res, 405, { error: { type: "methode_interdite", message: "Méthode non autorisée." } });
  const b = objet(corps);
  switch (nom) {
    case "claude":
      return claude(projet, res, b, faute);
    case "murmur":
      return murmurFlux(projet, res, b, faute);
    case "support/chat":
      return diffuserTexte(projet, res, decouper(projet.reponseAide), faute, {}, "end_turn");
    case "transcription-jeton": {
      const id =
        texte(b.session_id) && transcription.has(texte(b.session_id)) && !transcription.get(texte(b.session_id))!.fin
          ? texte(b.session_id)
          : randomUUID();
      if (!transcription.has(id)) transcription.set(id, { secondes: 0, fin: false, compte: p.u.id });
      const cle = jetonAleatoire();
      clesTranscription.set(cle, { sessionId: id, expireLe: Date.now() + options.dureeCleTranscription * 1000 });
      return json(res, 200, {
        access_token: cle,
        session_id: id,
        url_websocket: options.urlTranscription,
        moteur: "soniox",
      });
    }
    case "debit-transcription": {
      const s = transcription.get(texte(b.session_id));
      if (!s || s.compte !== p.u.id)
        return json(res, 404, { error: { type: "session_introuvable", message: "Session de transcription introuvable." } });
      s.secondes = Math.max(s.secondes, Number(b.secondes_cumulees) || 0);
      if (b.fin === true) s.fin = true;
      return json(res, 200, { fin: s.fin });
    }
  }
  if (nom.startsWith("agenda/")) return routeAgenda(projet, res, nom.slice(7), b, p.u);
  return json(res, 404, { error: { type: "fonction_introuvable", message: "Fonction introuvable." } });
}

/** A ticket attachment: the raw file, its name URL-encoded in "x-kv-nom". */
export function routePiece(projet: Projet, req: IncomingMessage, res: ServerResponse, brut: Buffer) {
  const p = projet.porteur(req);
  if (!p) return json(res, 401, { code: 401, message: "Invalid JWT" });
  if (brut.length > 10 * 1024 * 1024)
    return json(res, 413, { error: { type: "requete_trop_longue", message: "Fichier trop volumineux." } });
  let nom: string;
  try {
    nom = decodeURIComponent(String(req.headers["x-kv-nom"] ?? ""));
  } catch {
    return json(res, 400, { error: { type: "requete_invalide", message: "Paramètres invalides." } });
  }
  const ticket = req.headers["x-kv-ticket"] ? String(req.headers["x-kv-ticket"]) : null;
  projet.pieces.push({ nom, type: String(req.headers["content-type"] ?? ""), taille: brut.length, ticket, compte: p.u.id });
  return json(res, 200, { id: randomUUID(), nom, taille: brut.length, ticket });
}
