// Stand-in for the backend project, on the loopback only: authentication service ("auth/v1/"),
// database procedures and tables ("rest/v1/"), edge functions ("functions/v1/"), with faults on
// demand. State lives in memory and ends with the server. Nothing is logged: the requests carry
// tokens. This file assembles the server; each route group has its module under backend/.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { entetesOrigine, json, lireCorps, lireJson, preflight } from "./commun.ts";
import { consentementAgenda } from "./backend/agenda.ts";
import { routeAuth } from "./backend/auth.ts";
import { fautePrealable, prendreFaute } from "./backend/fautes.ts";
import { routeFonction, routePiece } from "./backend/fonctions.ts";
import { Projet } from "./backend/projet.ts";
import { routeRest } from "./backend/rest.ts";
import type { OptionsBackend, StandinBackend } from "./backend/types.ts";

export type {
  ConnexionAgenda,
  EtatCle,
  Faute,
  GenreFaute,
  OptionsBackend,
  RequeteVue,
  StandinBackend,
  UtilisateurStandin,
} from "./backend/types.ts";

export async function demarrerBackend(opts: OptionsBackend = {}): Promise<StandinBackend> {
  const projet = new Projet(opts);
  const { requetes, cleAnonyme } = projet;

  async function traiter(req: IncomingMessage, res: ServerResponse) {
    entetesOrigine(req, res);
    if (req.method === "OPTIONS") return preflight(req, res);
    const adresse = new URL(req.url ?? "/", "http://127.0.0.1");
    const chemin = adresse.pathname.replace(/^\/+/, "");
    const q = adresse.searchParams;
    const brut = await lireCorps(req);
    const estPiece = chemin === "functions/v1/support/piece";
    const corps = estPiece ? null : lireJson(brut);
    requetes.push({
      methode: req.method ?? "",
      chemin,
      query: Object.fromEntries(q),
      entetes: { ...req.headers },
      corps: estPiece ? `${brut.length} octets` : corps === undefined ? brut.toString("utf8") : corps,
    });
    if (chemin === "agenda/consentement") return consentementAgenda(projet, res, q);
    if (corps === undefined) return json(res, 400, { code: 400, message: "Invalid JSON" });
    // The browser opens the provider's sign-in page without the key.
    if (req.headers.apikey !== cleAnonyme && chemin !== "auth/v1/authorize")
      return json(res, 401, { message: "Invalid API key" });

    let route = "";
    if (chemin.startsWith("auth/v1/")) route = `auth/${chemin.slice(8)}`;
    else if (chemin.startsWith("functions/v1/")) route = chemin.slice(13);
    else if (chemin.startsWith("rest/v1/"))
      route = chemin.slice(8).startsWith("rpc/") ? chemin.slice(8) : `rest/${chemin.slice(8)}`;
    else return json(res, 404, { message: "Not found" });
    const faute = prendreFaute(projet, route);
    if (faute && (await fautePrealable(projet, res, faute))) return;
    if (route.startsWith("auth/")) return routeAuth(projet, req, res, chemin.slice(8), q, corps);
    if (estPiece) return routePiece(projet, req, res, brut);
    if (chemin.startsWith("functions/v1/")) return routeFonction(projet, req, res, route, corps, faute);
    return routeRest(projet, req, res, chemin.slice(8), q, corps, faute);
  }

  const serveur: Server = createServer((req, res) => {
    traiter(req, res).catch(() => {
      if (!res.headersSent) json(res, 500, { error: { type: "erreur_interne", message: "" } });
      else res.destroy();
    });
  });
  await new Promise<void>((ok, ko) => {
    serveur.once("error", ko);
    serveur.listen(0, "127.0.0.1", () => ok());
  });
  const url = `http://127.0.0.1:${(serveur.address() as AddressInfo).port}`;
  projet.url = url;

  return {
    url,
    cleAnonyme,
    requetes,
    courriels: projet.courriels,
    utilisateurs: projet.utilisateurs,
    synchro: projet.synchro,
    retoursAides: projet.retoursAides,
    agenda: projet.agenda,
    transcription: projet.transcription,
    clesTranscription: projet.clesTranscription,
    verifierCleTranscription: (cle) => {
      const c = projet.clesTranscription.get(cle);
      if (!c) return "inconnue";
      return c.expireLe > Date.now() ? "valide" : "expiree";
    },
    reponsesClaude: projet.reponsesClaude,
    get reponseMurmur() {
      return projet.reponseMurmur;
    },
    set reponseMurmur(v) {
      projet.reponseMurmur = v;
    },
    get reponseAide() {
      return projet.reponseAide;
    },
    set reponseAide(v) {
      projet.reponseAide = v;
    },
    options: projet.options,
    fautes: projet.fautes,
    ajouterFaute: (f) => projet.fautes.push({ ...f }),
    creerUtilisateur: (u) => projet.creerUtilisateur(u),
    expirerJetons: () => {
      projet.pasAvant = Math.floor(Date.now() / 1000) + 1;
    },
    dernierLien: (email) => projet.courriels.get(email.toLowerCase())?.at(-1),
    vues: (prefixe) => requetes.filter((r) => r.chemin.startsWith(prefixe)),
    pieces: projet.pieces,
    arreter: () =>
      new Promise<void>((ok) => {
        projet.arret.abort();
        serveur.closeAllConnections();
        serveur.close(() => ok());
      }),
  };
}
