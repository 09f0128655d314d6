// The synchronisation procedure's store: one record set per organisation and collection, last
// writer wins on `majLe`, a sequence number as the cursor.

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

type Enregistrement = Record<string, unknown> & { id: string; majLe: string; seq: number };

export interface Refus {
  collection: string;
  id: string;
  raison: string;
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

export class MagasinSynchro {
  private seq = 0;
  /** organisation → collection → id → record */
  private readonly donnees = new Map<string, Map<string, Map<string, Enregistrement>>>();
  /** Decides refusals: returns a reason or null. */
  refuser: (collection: string, enregistrement: Record<string, unknown>, compteId: string) => string | null = () => null;

  private collection(org: string, nom: string): Map<string, Enregistrement> {
    let o = this.donnees.get(org);
    if (!o) this.donnees.set(org, (o = new Map()));
    let c = o.get(nom);
    if (!c) o.set(nom, (c = new Map()));
    return c;
  }

  /** The server's copy of a record (tests). */
  lire(org: string, collection: string, id: string): Record<string, unknown> | undefined {
    return this.collection(org, collection).get(id);
  }

  /** Writes a record as another computer would. */
  ecrire(org: string, collection: string, e: Record<string, unknown> & { id: string; majLe: string }): void {
    this.collection(org, collection).set(e.id, { ...e, seq: ++this.seq });
  }

  synchroniser(org: string, compteId: string, args: Record<string, unknown>): Record<string, unknown> {
    const depuis = Number(typeof args.p_depuis === "string" ? args.p_depuis : 0) || 0;
    const changements = (args.p_changements && typeof args.p_changements === "object" ? args.p_changements : {}) as Record<
      string,
      unknown
    >;
    const options = (args.p_options && typeof args.p_options === "object" ? args.p_options : {}) as Record<string, unknown>;
    const limite = Math.max(1, Number(options.limite) || 500);
    const recharger = new Set(Array.isArray(options.recharger) ? (options.recharger as string[]) : []);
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
        const raison = this.refuser(nom, e, compteId);
        if (raison) {
          refuses.push({ collection: nom, id, raison });
          continue;
        }
        const actuel = c.get(id);
        if (actuel && comparerMajLe(e.majLe, actuel.majLe) <= 0) {
          // The server's copy is newer: send it back so the client converges.
          if (!perdants.has(nom)) perdants.set(nom, new Set());
          perdants.get(nom)!.add(id);
          continue;
        }
        c.set(id, { ...e, id, majLe: String(e.majLe ?? new Date().toISOString()), compteId, seq: ++this.seq });
      }
    }

    const sortie: Record<string, Record<string, unknown>[]> = {};
    const candidats: [string, Enregistrement][] = [];
    for (const nom of COLLECTIONS) {
      for (const e of this.collection(org, nom).values()) {
        const rechargement = recharger.has(nom) && !e.supprimeLe;
        if (e.seq > depuis || rechargement || perdants.get(nom)?.has(e.id)) candidats.push([nom, e]);
      }
    }
    candidats.sort((a, b) => a[1].seq - b[1].seq);
    const page = candidats.slice(0, limite);
    let curseur = depuis;
    for (const [nom, e] of page) {
      const { seq, ...copie } = e;
      (sortie[nom] ??= []).push(copie);
      if (seq > curseur) curseur = seq;
    }
    return {
      changements: sortie,
      refuses,
      prochain_depuis: String(curseur),
      complet: candidats.length <= limite,
    };
  }
}
