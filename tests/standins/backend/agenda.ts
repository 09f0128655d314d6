// The calendar functions under "functions/v1/agenda/" and the provider's consent page they send
// the browser to.
import { randomUUID } from "node:crypto";
import type { ServerResponse } from "node:http";
import { json } from "../commun.ts";
import { texte, type Projet } from "./projet.ts";
import type { ConnexionAgenda, UtilisateurStandin } from "./types.ts";

export function routeAgenda(
  projet: Projet,
  res: ServerResponse,
  op: string,
  b: Record<string, unknown>,
  u: UtilisateurStandin,
) {
  const { agenda } = projet;
  const connexions = agenda.connexions.get(u.id) ?? [];
  agenda.connexions.set(u.id, connexions);
  const trouver = () => connexions.findIndex((c) => c.id === texte(b.id));
  switch (op) {
    case "etat":
      return json(res, 200, { connexions });
    case "evenements":
      return json(res, 200, {
        connecte: connexions.length > 0,
        fournisseur: connexions[0]?.fournisseur ?? "google",
        connexions,
        evenements: connexions.length ? agenda.evenements : [],
        erreurs: agenda.erreurs,
      });
    case "connecter": {
      const fournisseur = texte(b.fournisseur);
      if (!["google", "microsoft"].includes(fournisseur))
        return json(res, 400, { error: { type: "requete_invalide", message: "Paramètres invalides." } });
      if (connexions.length >= 5 && !b.id)
        return json(res, 409, { error: { type: "trop_d_agendas", message: "5 agendas au plus." } });
      const q = new URLSearchParams({ fournisseur, retour: texte(b.retour), compte: u.id });
      if (b.offreId) q.set("offre", texte(b.offreId));
      return json(res, 200, { url: `${projet.url}/agenda/consentement?${q}` });
    }
    case "lier": {
      const i = trouver();
      if (i < 0) return json(res, 404, { error: { type: "connexion_introuvable", message: "Agenda introuvable." } });
      connexions[i].offreId = b.offreId === null ? null : texte(b.offreId);
      return json(res, 200, { connexions });
    }
    case "deconnecter": {
      const i = trouver();
      if (i < 0) return json(res, 404, { error: { type: "connexion_introuvable", message: "Agenda introuvable." } });
      connexions.splice(i, 1);
      return json(res, 200, { connexions });
    }
  }
  return json(res, 404, { error: { type: "fonction_introuvable", message: "Fonction introuvable." } });
}

/** The provider's consent page for a calendar: accepted at once, back to the application's link. */
export function consentementAgenda(projet: Projet, res: ServerResponse, q: URLSearchParams) {
  const u = projet.utilisateurs.get(q.get("compte") ?? "");
  const fournisseur = q.get("fournisseur") ?? "google";
  const retour = q.get("retour") ?? "";
  if (!u) return json(res, 404, {});
  const connexions = projet.agenda.connexions.get(u.id) ?? [];
  const c: ConnexionAgenda = {
    id: randomUUID(),
    fournisseur,
    email: u.email,
    connecteLe: new Date().toISOString(),
    offreId: q.get("offre"),
  };
  connexions.push(c);
  projet.agenda.connexions.set(u.id, connexions);
  const r = new URLSearchParams({ fournisseur, statut: "ok", email: c.email, connexion: c.id });
  res.writeHead(302, { Location: `${retour}?${r}` }).end();
}
