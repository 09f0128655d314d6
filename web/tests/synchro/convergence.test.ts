// Two computers of one account edit, delete and restore the same contacts in random orders, with
// network faults and delays on the way. Afterwards both hold the same contacts as the server, and
// each contact is what its latest operation (by `majLe`) made it: no later edit is lost.
import { describe, expect, it } from "vitest";
import type { Faute } from "../../../tests/standins/index.ts";
import { comparerMajLe } from "../../src/synchro/modele";
import { banc, contenu, converger, demarrer, MOT_DE_PASSE, poste, T0, type Poste } from "./outils";

function generateur(graine: number) {
  let a = graine >>> 0;
  const suivant = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    suivant,
    entier: (n: number) => Math.floor(suivant() * n),
    choisir: <T>(l: T[]) => l[Math.floor(suivant() * l.length)],
  };
}

const FAUTES: Omit<Faute, "route">[] = [
  { genre: "arret" },
  { genre: "perte_reponse" },
  { genre: "attente", delaiMs: 15 },
  { genre: "statut", statut: 500, corps: { code: "57014", message: "canceling statement due to statement timeout" } },
  { genre: "statut", statut: 503, corps: { message: "Service Unavailable" } },
];

interface Operation {
  id: string;
  majLe: string;
  /** The contact's notes after it, or null for a deletion. */
  notes: string | null;
  trace: string;
}

const IDS = ["ct_a", "ct_b", "ct_c", "ct_d"];

async function scenario(graine: number): Promise<void> {
  const r = generateur(graine);
  /** One edit, deletion or restore by the user of `p`; null when there was nothing to do. */
  function geste_local(
    p: Poste,
    nom: string,
    id: string,
    k: string,
    present = p.etat().contacts.some((c) => c.id === id),
    g = 5 + r.entier(5),
  ): Operation | null {
    if (g < 7 && present) {
      const notes = `${nom}${k}`;
      const c = p.store.maj("contacts", id, { notes })!;
      return { id, majLe: c.majLe!, notes, trace: `${nom} modifie ${id} (${notes})` };
    }
    if (g < 9 && present) {
      p.store.supprimer("contacts", id);
      return { id, majLe: new Date(horloge.ms).toISOString(), notes: null, trace: `${nom} supprime ${id}` };
    }
    if (!present) {
      const notes = `${nom}${k}-retour`;
      const c = p.store.ajouter("contacts", { id, prenom: "Léa", nom: id, notes });
      return { id, majLe: c.majLe!, notes, trace: `${nom} rétablit ${id} (${notes})` };
    }
    return null;
  }
  const b = await banc();
  b.s.creerUtilisateur({ email: "lea@exemple.fr", motDePasse: MOT_DE_PASSE, organisationId: "org-1" });
  const horloge = { ms: T0 };
  const postes: Poste[] = [await poste(b, "lea@exemple.fr", { horloge }), await poste(b, "lea@exemple.fr", { horloge })];
  for (const p of postes) await demarrer(p);
  const journal: Operation[] = [];
  for (const id of IDS) {
    const c = postes[0].store.ajouter("contacts", { id, prenom: "Léa", nom: id, notes: "initial" });
    journal.push({ id, majLe: c.majLe!, notes: "initial", trace: `A ajoute ${id}` });
  }
  await converger(postes);

  for (let k = 0; k < 40; k++) {
    const i = r.entier(2);
    const p = postes[i];
    const nom = "AB"[i];
    horloge.ms += 1 + r.entier(1500);
    const id = r.choisir(IDS);
    const present = p.etat().contacts.some((c) => c.id === id);
    const geste = r.entier(10);
    if (geste < 3) {
      if (r.suivant() < 0.35) b.s.ajouterFaute({ route: "rpc/synchroniser", ...r.choisir(FAUTES) });
      journal.push({ id: "", majLe: "", notes: null, trace: `${nom} synchronise` });
      await p.service.executerMaintenant();
      b.s.fautes.length = 0;
    } else if (geste < 5) {
      // A slow run, with this computer's user going on meanwhile.
      b.s.ajouterFaute({ route: "rpc/synchroniser", genre: "attente", delaiMs: 40 });
      journal.push({ id: "", majLe: "", notes: null, trace: `${nom} synchronise lentement` });
      const deja = p.reponses.length;
      const run = p.service.executerMaintenant();
      const pendant: Operation[] = [];
      for (let n = 1 + r.entier(3); n > 0; n--) {
        await new Promise((ok) => setTimeout(ok, 8));
        horloge.ms += 1 + r.entier(1500);
        const op = geste_local(p, nom, r.choisir(IDS), `${k}.${n}`);
        if (op) pendant.push(op);
      }
      await run;
      b.s.fautes.length = 0;
      // Kept on purpose: a deletion received wins over an edit not sent yet.
      const supprimes = new Set(
        p.reponses
          .slice(deja)
          .flatMap((x: any) => x?.changements?.contacts ?? [])
          .filter((c: any) => c.supprimeLe)
          .map((c: any) => c.id),
      );
      for (const op of pendant) {
        if (op.notes !== null && supprimes.has(op.id) && !p.etat().contacts.some((c) => c.id === op.id))
          op.trace += " — effacé par une suppression reçue";
        journal.push(op);
      }
    } else {
      const op = geste_local(p, nom, id, String(k), present, geste);
      if (op) journal.push(op);
    }
  }
  b.s.fautes.length = 0;
  await converger(postes);

  const attendu = IDS.map((id) => {
    const ops = journal
      .filter((o) => o.id === id && !o.trace.endsWith("effacé par une suppression reçue"))
      .sort((x, y) => comparerMajLe(x.majLe, y.majLe));
    return ops.at(-1)!;
  })
    .filter((o) => o.notes !== null)
    .map((o) => [o.id, o.notes]);
  const trace = journal.map((o) => o.trace).join("\n");
  const [a, c] = postes.map((p) => contenu(p.etat(), ["contacts"]));
  expect(c, trace).toEqual(a);
  const notes = (p: Poste) =>
    p
      .etat()
      .contacts.map((x) => [x.id, x.notes])
      .sort();
  expect(notes(postes[0]), trace).toEqual(attendu);
  const serveur = b.s.synchro
    .tous("org-1", "contacts")
    .map((x) => [x.id, x.notes])
    .sort();
  expect(serveur, trace).toEqual(attendu);
  for (const p of postes) expect(p.service.statut.value, trace).toMatchObject({ etat: "aJour", enAttente: 0 });
}

describe("two computers converge to last writer wins", () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])("seed %i", async (graine) => {
    await scenario(graine);
  });

  it("a random seed (printed when it fails)", async () => {
    const graine = Math.floor(Math.random() * 2 ** 31);
    try {
      await scenario(graine);
    } catch (e) {
      throw new Error(`seed ${graine}: ${(e as Error).message}`);
    }
  });
});
