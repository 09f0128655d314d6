// The backend stand-in's memory, shared by its route groups: accounts, sessions and tokens, what
// the tests configure, and the bearer check every signed-in route starts with.
import { randomBytes, randomUUID } from "node:crypto";
import type { IncomingMessage } from "node:http";
import { attendre as attendreVraiment, base32, signer, verifier } from "../commun.ts";
import { MagasinSynchro } from "../synchro.ts";
import type {
  ConnexionAgenda,
  Faute,
  Flot,
  NouvelUtilisateur,
  OptionsBackend,
  PieceRecue,
  RequeteVue,
  SessionStandin,
  UtilisateurStandin,
} from "./types.ts";

export function objet(v: unknown): Record<string, unknown> {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

export function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

export interface Porteur {
  u: UtilisateurStandin;
  s: SessionStandin;
}

export class Projet {
  readonly secret = randomBytes(32).toString("hex");
  readonly cleAnonyme = signer(this.secret, { role: "anon", iss: "kestrava-standin" });
  readonly options: Required<OptionsBackend>;
  /** The server's address, known once it listens. */
  url = "";

  readonly utilisateurs = new Map<string, UtilisateurStandin>();
  readonly sessions = new Map<string, SessionStandin>();
  readonly rafraichissements = new Map<string, { sessionId: string; utilise: boolean }>();
  readonly flots = new Map<string, Flot>();
  readonly defisFacteurs = new Map<string, { facteurId: string; expire: number }>();
  readonly courriels = new Map<string, string[]>();
  readonly requetes: RequeteVue[] = [];
  readonly fautes: Faute[] = [];
  /** Access tokens issued before this second are refused. */
  pasAvant = 0;
  readonly arret = new AbortController();
  readonly pieces: PieceRecue[] = [];

  readonly synchro = new MagasinSynchro();
  readonly retoursAides = new Map<string, Record<string, unknown>>();
  readonly agenda = {
    connexions: new Map<string, ConnexionAgenda[]>(),
    evenements: [] as Record<string, unknown>[],
    erreurs: [] as Record<string, unknown>[],
  };
  readonly transcription = new Map<string, { secondes: number; fin: boolean; compte: string }>();
  readonly clesTranscription = new Map<string, { sessionId: string; expireLe: number }>();
  readonly reponsesClaude = new Map<string, string>();
  reponseMurmur: { blocs: Record<string, unknown>[]; stop: string } = {
    blocs: [{ type: "text", text: "Bonjour, je suis Murmur. Que puis-je préparer pour votre appel ?" }],
    stop: "end_turn",
  };
  reponseAide = "Ouvrez les Réglages, puis la section Compte.";

  constructor(opts: OptionsBackend) {
    this.options = {
      dureeJeton: 3600,
      confirmationAuto: false,
      pasFluxMs: 2,
      urlTranscription: "",
      dureeCleTranscription: 300,
      agendaFournisseurs: ["google", "microsoft"],
      ...opts,
    };
  }

  // Pauses of slow answers end when the server stops, so no timer outlives it.
  attendre(ms: number): Promise<void> {
    const signal = this.arret.signal;
    return signal.aborted
      ? Promise.resolve()
      : Promise.race([
          attendreVraiment(ms),
          new Promise<void>((ok) => signal.addEventListener("abort", () => ok(), { once: true })),
        ]);
  }

  parEmail(email: string): UtilisateurStandin | undefined {
    return [...this.utilisateurs.values()].find((u) => u.email === email);
  }

  creerUtilisateur(u: NouvelUtilisateur): UtilisateurStandin & { secretTotp?: string } {
    const id = randomUUID();
    const cree: UtilisateurStandin & { secretTotp?: string } = {
      id,
      email: u.email.trim().toLowerCase(),
      motDePasse: u.motDePasse,
      confirme: u.confirme ?? true,
      fournisseur: "email",
      metadonnees: {},
      facteurs: [],
      organisationId: u.organisationId === undefined ? `org-${id.slice(0, 8)}` : u.organisationId,
      roleOrg: u.roleOrg === undefined ? "proprietaire" : u.roleOrg,
      creeLe: new Date().toISOString(),
    };
    if (u.totp) {
      const s = base32(randomBytes(20));
      cree.facteurs.push({ id: randomUUID(), secret: s, statut: "verified", nom: "Téléphone" });
      cree.secretTotp = s;
    }
    this.utilisateurs.set(id, cree);
    return cree;
  }

  /** The user and session behind a bearer token, or null. */
  porteur(req: IncomingMessage): Porteur | null {
    const h = req.headers.authorization ?? "";
    const jeton = h.startsWith("Bearer ") ? h.slice(7) : "";
    const c = verifier(this.secret, jeton);
    if (!c || c.role !== "authenticated") return null;
    if (Number(c.exp) * 1000 <= Date.now() || Number(c.iat) < this.pasAvant) return null;
    const s = this.sessions.get(String(c.session_id));
    const u = this.utilisateurs.get(String(c.sub));
    if (!s || !s.actif || !u) return null;
    return { u, s };
  }
}

/** The account has a verified second factor that this session has not passed. */
export const aalManquant = (p: Porteur) => p.s.aal !== "aal2" && p.u.facteurs.some((f) => f.statut === "verified");
