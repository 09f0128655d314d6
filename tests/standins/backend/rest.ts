// Database procedures under "rest/v1/rpc/" and the "retours_aides" table.
import type { IncomingMessage, ServerResponse } from "node:http";
import { json } from "../commun.ts";
import { ErreurProcedure } from "../synchro.ts";
import { aalManquant, objet, texte, type Projet } from "./projet.ts";
import type { Faute } from "./types.ts";

export function routeRest(
  projet: Projet,
  req: IncomingMessage,
  res: ServerResponse,
  chemin: string,
  q: URLSearchParams,
  corps: unknown,
  faute: Faute | null = null,
) {
  const p = projet.porteur(req);
  if (!p) return json(res, 401, { code: "PGRST301", message: "JWT expired", details: null, hint: null });
  if (aalManquant(p)) return json(res, 401, { code: "insufficient_aal", message: "insufficient_aal" });
  const b = objet(corps);
  if (chemin === "retours_aides" && req.method === "POST") {
    const lignes = Array.isArray(corps) ? corps : [corps];
    const cles = (q.get("on_conflict") ?? "").split(",");
    for (const l of lignes) {
      const ligne = { ...objet(l), compte_id: p.u.id };
      const cle = cles.map((k) => String(ligne[k as keyof typeof ligne] ?? "")).join("|");
      projet.retoursAides.set(cle, ligne);
    }
    res.writeHead(201).end();
    return;
  }
  const rpc = /^rpc\/([a-z_]+)$/.exec(chemin);
  if (!rpc || req.method !== "POST") return json(res, 404, { code: "PGRST202", message: "Could not find the function" });
  switch (rpc[1]) {
    case "mon_compte":
      return json(res, 200, {
        id: p.u.id,
        email: p.u.email,
        nom: texte(p.u.metadonnees.nom),
        langue: texte(p.u.metadonnees.langue) || "fr",
        organisation_id: p.u.organisationId,
        organisation: p.u.organisationId
          ? {
              id: p.u.organisationId,
              nom: "Organisation de test",
              conservation_mois: projet.synchro.conservation.get(p.u.organisationId) ?? null,
            }
          : null,
        role_org: p.u.roleOrg,
        equipe: p.u.roleOrg === "proprietaire" || p.u.roleOrg === "manager",
        formule: "essai",
        serveur_maintenant: new Date().toISOString(),
      });
    case "poser_langue":
      if (b.p_langue !== "fr" && b.p_langue !== "en") return json(res, 400, { code: "22023", message: "Langue invalide." });
      p.u.metadonnees.langue = b.p_langue;
      res.writeHead(204).end();
      return;
    case "completer_inscription":
      p.u.metadonnees = { ...p.u.metadonnees, ...objet(b.p_infos) };
      return json(res, 200, { ok: true });
    case "synchroniser":
      if (!p.u.organisationId) return json(res, 400, { code: "P0002", message: "Organisation introuvable." });
      try {
        const r = projet.synchro.synchroniser(p.u.organisationId, { compteId: p.u.id, role: p.u.roleOrg }, b);
        // The database did the work; only the answer is lost on the way back.
        if (faute?.genre === "perte_reponse") return void res.socket?.destroy();
        return json(res, 200, r);
      } catch (e) {
        if (!(e instanceof ErreurProcedure)) throw e;
        return json(res, e.statut, { code: e.code, message: e.message, details: null, hint: null });
      }
  }
  return json(res, 404, { code: "PGRST202", message: "Could not find the function" });
}
