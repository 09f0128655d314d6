// Faults on demand: the first one registered for a route (or "*") applies to the next request
// there, `fois` times. The ones that replace the answer are played here; stream faults are played
// by the streams.
import type { ServerResponse } from "node:http";
import { json } from "../commun.ts";
import type { Projet } from "./projet.ts";
import type { Faute } from "./types.ts";

export function prendreFaute(projet: Projet, route: string): Faute | null {
  const { fautes } = projet;
  const i = fautes.findIndex((f) => f.route === route || f.route === "*");
  if (i < 0) return null;
  const f = fautes[i];
  f.fois = (f.fois ?? 1) - 1;
  if (f.fois <= 0) fautes.splice(i, 1);
  return f;
}

/** Plays a fault that comes before the route's own answer; true when the request is answered. */
export async function fautePrealable(projet: Projet, res: ServerResponse, f: Faute): Promise<boolean> {
  switch (f.genre) {
    case "attente":
      await projet.attendre(f.delaiMs ?? 1000);
      return res.destroyed;
    case "401":
      json(res, 401, { code: 401, message: "Invalid JWT" });
      return true;
    case "aal":
      json(res, 401, {
        code: "insufficient_aal",
        error: { type: "insufficient_aal", message: "Double authentification requise." },
      });
      return true;
    case "occupe": {
      const statut = f.statut ?? 429;
      const type = statut === 529 ? "overloaded_error" : "rate_limit_error";
      json(
        res,
        statut,
        f.corps ?? { error: { type, message: "Service momentanément surchargé." } },
        f.retryAfter === undefined ? {} : { "retry-after": f.retryAfter },
      );
      return true;
    }
    case "statut":
      if (typeof f.corps === "string") res.writeHead(f.statut ?? 500, { "Content-Type": "text/html" }).end(f.corps);
      else
        json(
          res,
          f.statut ?? 500,
          f.corps ?? { error: { type: "erreur_interne", message: "" } },
          f.retryAfter === undefined ? {} : { "retry-after": f.retryAfter },
        );
      return true;
    case "arret":
      res.socket?.destroy();
      return true;
    default:
      return false;
  }
}
