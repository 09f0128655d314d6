// The synchronisation procedure's store: one record set per organisation and collection, last
// writer wins on `majLe`, a sequence number as the cursor. Deletions are kept as tombstones (a
// record with `supprimeLe`) so other computers learn of them. The organisation's rules live here
// too: team visibility of calls, what only managers may write or delete, the retention of calls.

export const COLLECTIONS = [
  "entreprises_profil",
  "offres",
  "profils_clients",
  "objections_lib",
  "contacts",
  "interactions",
  "appels",
  "frameworks",
] as const;

/** What only the organisation's managers may write. */
const RESERVEES = new Set(["offres", "profils_clients", "objections_lib", "frameworks"]);

type Enregistrement = Record<string, unknown> & { id: string; majLe: string; seq: number };

export interface Refus {
  collection: string;
  id: string;
  raison: string;
}

/** A failure of the procedure, answered as the database would (status, code, message). */
export class ErreurProcedure extends Error {
  constructor(
    readonly statut: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

/** Who calls the procedure. */
export interface Appelant {
  compteId: string;
  /** "proprietaire", "manager", "membre", or null. */
  role: string | null;
}

/** Instants compared to the second, then by their fraction (up to 6 digits). */
export function comparerMajLe(a: unknown, b: unknown): number {
  const decouper = (v: unknown): [number, number] => {
    const t = typeof v === "string" ? v : "";
    const m = /^(.*T\d{2}:\d{2}:\d{2})(?:\.(\d+))?(.*)$/.exec(t);
    if (!m) return [Date.parse(t) || 0, 0];
    const secondes = Date.parse(m[1] + (m[3] || "Z")) || 0;
    const fraction = Number((m[2] ?? "").slice(0, 6).padEnd(6, "0"));
    return [secondes, fraction];
  };
  const [sa, fa] = decouper(a);
  const [sb, fb] = decouper(b);
  return sa !== sb ? Math.sign(sa - sb) : Math.sign(fa - fb);
}

const estGestionnaire = (role: string | null) => role === "proprietaire" || role === "manager";

export class MagasinSynchro {
  private seq = 0;
  /** organisation → collection → id → record */
  private readonly donnees = new Map<string, Map<string, Map<string, Enregistrement>>>();
  /** Retention of calls per organisation, in months (3, 6 or 12); absent: kept for ever. */
  readonly conservation = new Map<string, number>();
  /** A batch with more records than this fails with "57014" (statement timeout), as a slow database would. */
  maxParLot = Infinity;
  /** Every batch received: organisation, account and record count (tests read the sizes). */
  readonly lots: { org: string; compteId: string; enregistrements: number; appels: number }[] = [];
  /** Decides refusals beyond the organisation's rules: returns a reason or null. */
  refuser: (collection: string, enregistrement: Record<string, unknown>, compteId: string) => string | null = () => null;
  /** The clock of the retention rule (tests move it). */
  maintenant: () => number = () => Date.now();

  private collection(org: string, nom: string): Map<string, Enregistrement> {
    let o = this.donnees.get(org);
    if (!o) this.donnees.set(org, (o = new Map()));
    let c = o.get(nom);
    if (!c) o.set(nom, (c = new Map()));
    return c;
  }

  /** The server's copy of a record (tests); a tombstone carries `supprimeLe`. */
  lire(org: string, collection: string, id: string): Record<string, unknown> | undefined {
    return this.collection(org, collection).get(id);
  }

  /** The live records of a collection (tombstones left out), without the cursor (tests). */
  tous(org: string, collection: string): Record<string, unknown>[] {
    return [...this.collection(org, collection).values()].filter((e) => !e.supprimeLe).map(({ seq: _seq, ...e }) => e);
  }

  /** Writes a record as another computer would. */
  ecrire(org: string, collection: string, e: Record<string, unknown> & { id: string; majLe: string }): void {
    this.collection(org, collection).set(e.id, { ...e, seq: ++this.seq });
  }

  /** Calls of the organisation started before its retention period. */
  private horsConservation(org: string, e: Record<string, unknown>): boolean {
    const mois = this.conservation.get(org);
    if (!mois) return false;
    const debut = Date.parse(String(e.debut ?? e.creeLe ?? ""));
    if (!Number.isFinite(debut)) return false;
    const limite = new Date(this.maintenant());
    limite.setUTCMonth(limite.getUTCMonth() - mois);
    return debut < limite.getTime();
  }

  private raison(org: string, nom: string, e: Record<string, unknown>, actuel: Enregistrement | undefined, qui: Appelant) {
    const gestionnaire = estGestionnaire(qui.role);
    if (RESERVEES.has(nom) && qui.role !== null && !gestionnaire) return "reserve_gestionnaire";
    if (nom === "appels" && actuel && actuel.compteId && actuel.compteId !== qui.compteId && !gestionnaire)
      return "appel_d_un_autre_membre";
    if (e.supprimeLe && actuel && actuel.compteId && actuel.compteId !== qui.compteId && qui.role !== null && !gestionnaire)
      return "suppression_reservee";
    if (nom === "appels" && !e.supprimeLe && this.horsConservation(org, e)) return "conservation_depassee";
    return this.refuser(nom, e, qui.compteId);
  }

  /** Whether a record is visible to the caller: calls of other members only in team mode, to managers. */
  private visible(nom: string, e: Enregistrement, qui: Appelant, equipe: boolean): boolean {
    if (nom !== "appels" || !e.compteId || e.compteId === qui.compteId) return true;
    return equipe && estGestionnaire(qui.role);
  }

  synchroniser(org: string, qui: Appelant | string, args: Record<string, unknown>): Record<string, unknown> {
    const appelant: Appelant = typeof qui === "string" ? { compteId: qui, role: null } : qui;
    const compteId = appelant.compteId;
    const depuis = Number(typeof args.p_depuis === "string" ? args.p_depuis : 0) || 0;
    const changements = (args.p_changements && typeof args.p_changements === "object" ? args.p_changements : {}) as Record<
      string,
      unknown
    >;
    const options = (args.p_options && typeof args.p_options === "object" ? args.p_options : {}) as Record<string, unknown>;
    const limite = Math.max(1, Number(options.limite) || 500);
    const limiteAppels = Math.max(1, Number(options.limite_appels) || 50);
    const equipe = options.equipe === true;
    const recharger = new Set(Array.isArray(options.recharger) ? (options.recharger as string[]) : []);

    let nombre = 0;
    let nombreAppels = 0;
    for (const nom of COLLECTIONS) {
      const recus = changements[nom];
      if (!Array.isArray(recus)) continue;
      nombre += recus.length;
      if (nom === "appels") nombreAppels += recus.length;
    }
    this.lots.push({ org, compteId, enregistrements: nombre, appels: nombreAppels });
    if (nombre > this.maxParLot) throw new ErreurProcedure(500, "57014", "canceling statement due to statement timeout");

    const refuses: Refus[] = [];
    const perdants = new Map<string, Set<string>>();
    for (const nom of COLLECTIONS) {
      const recus = changements[nom];
      if (!Array.isArray(recus)) continue;
      const c = this.collection(org, nom);
      for (const brut of recus) {
        if (!brut || typeof brut !== "object") continue;
        const e = brut as Record<string, unknown>;
        const id = nom === "entreprises_profil" ? "_" : String(e.id ?? "");
        if (!id) continue;
        const actuel = c.get(id);
        const raison = this.raison(org, nom, e, actuel, appelant);
        if (raison) {
          refuses.push({ collection: nom, id, raison });
          continue;
        }
        if (actuel && comparerMajLe(e.majLe, actuel.majLe) <= 0) {
          // The server's copy is newer: send it back so the client converges.
          if (!perdants.has(nom)) perdants.set(nom, new Set());
          perdants.get(nom)!.add(id);
          continue;
        }
        const majLe = String(e.majLe ?? new Date().toISOString());
        // A deletion keeps only what another computer needs to apply it.
        const garde = e.supprimeLe
          ? { id, supprimeLe: e.supprimeLe, majLe, compteId: actuel?.compteId ?? compteId }
          : { ...e, id, majLe, compteId: actuel?.compteId ?? compteId };
        c.set(id, { ...garde, seq: ++this.seq });
      }
    }

    // Collections reloaded come whole in this page, tombstones left out.
    const sortie: Record<string, Record<string, unknown>[]> = {};
    const ajouter = (nom: string, e: Enregistrement) => {
      const { seq: _seq, ...copie } = e;
      (sortie[nom] ??= []).push(copie);
    };
    for (const nom of recharger) {
      if (!(COLLECTIONS as readonly string[]).includes(nom)) continue;
      for (const e of this.collection(org, nom).values())
        if (!e.supprimeLe && this.visible(nom, e, appelant, equipe)) ajouter(nom, e);
    }
    const candidats: [string, Enregistrement][] = [];
    for (const nom of COLLECTIONS) {
      if (recharger.has(nom)) continue;
      for (const e of this.collection(org, nom).values()) {
        if (!this.visible(nom, e, appelant, equipe)) continue;
        if (e.seq > depuis || perdants.get(nom)?.has(e.id)) candidats.push([nom, e]);
      }
    }
    candidats.sort((a, b) => a[1].seq - b[1].seq);
    let curseur = depuis;
    let pris = 0;
    let appels = 0;
    for (const [nom, e] of candidats) {
      if (pris >= limite || (nom === "appels" && appels >= limiteAppels)) break;
      ajouter(nom, e);
      pris++;
      if (nom === "appels") appels++;
      if (e.seq > curseur) curseur = e.seq;
    }
    // The cursor covers the reloaded collections too: their records were all sent.
    if (pris === candidats.length) curseur = Math.max(curseur, this.seq);
    return {
      changements: sortie,
      refuses,
      prochain_depuis: String(curseur),
      complet: pris === candidats.length,
    };
  }
}
