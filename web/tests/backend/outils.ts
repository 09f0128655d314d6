// Shared set-up of the client tests: a stand-in backend on the loopback and a client pointed at it,
// with a memory vault and recorded waits (busy retries never wait for real).
import { afterEach } from "vitest";
import { ClientBackend, type Delais, type OptionsClient } from "../../src/backend/client";
import { CoffreMemoire } from "../../src/backend/session";
import { demarrerBackend, type OptionsBackend, type StandinBackend } from "../../../tests/standins/index.ts";

const ouverts: StandinBackend[] = [];
afterEach(async () => {
  while (ouverts.length) await ouverts.pop()!.arreter();
});

export interface Banc {
  s: StandinBackend;
  client: ClientBackend;
  coffre: CoffreMemoire;
  attentes: number[];
  nouveauClient(o?: Partial<OptionsClient>): ClientBackend;
}

export async function banc(
  o: { standin?: OptionsBackend; delais?: Partial<Delais>; client?: Partial<OptionsClient> } = {},
): Promise<Banc> {
  const s = await demarrerBackend({ pasFluxMs: 0, ...o.standin });
  ouverts.push(s);
  const coffre = new CoffreMemoire();
  const attentes: number[] = [];
  const nouveauClient = (x: Partial<OptionsClient> = {}) =>
    new ClientBackend({
      config: () => ({ url: s.url, cleAnonyme: s.cleAnonyme }),
      coffre,
      attendre: async (ms) => {
        attentes.push(ms);
      },
      delais: o.delais,
      ...o.client,
      ...x,
    });
  return { s, client: nouveauClient(), coffre, attentes, nouveauClient };
}

export const MOT_DE_PASSE = "motdepasse-solide";

/** An account on the stand-in, signed in on the client. */
export async function connecte(b: Banc, email = "lea@exemple.fr", extra: { totp?: boolean } = {}) {
  const u = b.s.creerUtilisateur({ email, motDePasse: MOT_DE_PASSE, ...extra });
  const { connexionMotDePasse } = await import("../../src/backend/auth");
  const r = await connexionMotDePasse(b.client, email, MOT_DE_PASSE);
  return { u, ...r };
}

export async function erreurDe(p: Promise<unknown>): Promise<any> {
  try {
    await p;
  } catch (e) {
    return e;
  }
  throw new Error("la promesse devait échouer");
}
