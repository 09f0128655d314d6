// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deconnexion } from "../../src/backend/auth";
import type { RaisonSession } from "../../src/backend/client";
import { lireSessionStockee } from "../../src/backend/session";
import { banc, connecte, erreurDe } from "./outils";

const rafraichissements = (b: Awaited<ReturnType<typeof banc>>) =>
  b.s.vues("auth/v1/token").filter((r) => r.query.grant_type === "refresh_token");

describe("session in the vault", () => {
  it("is kept per account and survives a restart", async () => {
    const b = await banc();
    const { u, session } = await connecte(b);
    expect([...b.coffre.valeurs.keys()]).toEqual([`session.${u.id}`]);
    expect(lireSessionStockee(b.coffre.valeurs.get(`session.${u.id}`)!)).toEqual(session);

    const apres = b.nouveauClient();
    const annonces: RaisonSession[] = [];
    apres.surSession((_, r) => annonces.push(r));
    expect(await apres.restaurer(u.id)).toEqual(session);
    expect(annonces).toEqual(["connexion"]);
    await expect(apres.rpc("mon_compte")).resolves.toMatchObject({ email: "lea@exemple.fr" });
  });

  it("moves a single-account session to its per-account key", async () => {
    const b = await banc();
    const { u, session } = await connecte(b);
    b.coffre.valeurs.clear();
    b.coffre.valeurs.set("session", JSON.stringify(session));
    expect(await b.nouveauClient().restaurer(null)).toEqual(session);
    expect([...b.coffre.valeurs.keys()]).toEqual([`session.${u.id}`]);
  });

  it("ignores a malformed stored session", async () => {
    const b = await banc();
    b.coffre.valeurs.set("session", '{"accessToken":1}');
    expect(await b.client.restaurer(null)).toBeNull();
    expect(b.client.demonstration()).toBe(true);
  });
});

describe("refresh", () => {
  it("refreshes a session expiring within a minute before using it, once for concurrent callers", async () => {
    const b = await banc({ standin: { dureeJeton: 30 } });
    const { u, session } = await connecte(b);
    const annonces: RaisonSession[] = [];
    b.client.surSession((_, r) => annonces.push(r));
    const resultats = await Promise.all([1, 2, 3, 4, 5].map(() => b.client.rpc("mon_compte")));
    expect(resultats.every((r: any) => r.id === u.id)).toBe(true);
    expect(rafraichissements(b)).toHaveLength(1);
    expect(annonces).toEqual(["rafraichissement"]);
    const nouvelle = b.client.session.value!;
    expect(nouvelle.refreshToken).not.toBe(session.refreshToken);
    expect(lireSessionStockee(b.coffre.valeurs.get(`session.${u.id}`)!)).toEqual(nouvelle);
  });

  it("rotates the refresh token: the old one is refused by the server afterwards", async () => {
    const b = await banc();
    const { session } = await connecte(b);
    await b.client.rafraichir();
    const autre = b.nouveauClient();
    autre.session.value = session;
    const e = await erreurDe(autre.rafraichir());
    expect([e.genre, e.code]).toEqual(["session", "session_expiree"]);
  });

  it("retries a 401 once with a refreshed token", async () => {
    const b = await banc();
    const { session } = await connecte(b);
    b.s.ajouterFaute({ route: "rpc/mon_compte", genre: "401" });
    await expect(b.client.rpc("mon_compte")).resolves.toMatchObject({ email: "lea@exemple.fr" });
    const appels = b.s.vues("rest/v1/rpc/mon_compte");
    expect(appels).toHaveLength(2);
    expect(appels[0].entetes.authorization).toBe(`Bearer ${session.accessToken}`);
    expect(appels[1].entetes.authorization).toBe(`Bearer ${b.client.session.value!.accessToken}`);
    expect(b.client.session.value!.accessToken).not.toBe(session.accessToken);
  });

  it("signs out on a second 401: vault erased, expiry announced, message for the sign-in screen", async () => {
    const b = await banc();
    const { u } = await connecte(b);
    const annonces: RaisonSession[] = [];
    b.client.surSession((_, r) => annonces.push(r));
    b.s.ajouterFaute({ route: "agenda/etat", genre: "401", fois: 2 });
    const e = await erreurDe(b.client.fonction("agenda/etat"));
    expect([e.genre, e.code, e.statut, e.message]).toEqual([
      "session",
      "session_expiree",
      401,
      "Votre session a expiré. Reconnectez-vous.",
    ]);
    expect(b.client.session.value).toBeNull();
    expect(b.coffre.valeurs.has(`session.${u.id}`)).toBe(false);
    expect(annonces).toEqual(["rafraichissement", "expiration"]);
    expect(b.client.messageSession.value).toBe("Votre session a expiré. Reconnectez-vous.");
    expect(b.client.demonstration()).toBe(false);
  });

  it("expires the session when the refresh token is refused", async () => {
    const b = await banc({ standin: { dureeJeton: 30 } });
    await connecte(b);
    b.s.ajouterFaute({
      route: "auth/token",
      genre: "statut",
      statut: 400,
      corps: { error_code: "refresh_token_not_found", msg: "Invalid Refresh Token" },
    });
    expect((await erreurDe(b.client.rpc("mon_compte"))).code).toBe("session_expiree");
    expect(b.client.session.value).toBeNull();
  });

  it.each([
    ["the refresh", "auth/token", "auth"],
    ["a function", "agenda/etat", "fonction"],
  ])("keeps the session when %s is rate-limited (429)", async (_, route, genre) => {
    const b = await banc({ standin: { dureeJeton: route === "auth/token" ? 30 : 3600 } });
    const { u } = await connecte(b);
    b.s.ajouterFaute({ route, genre: "occupe", statut: 429, retryAfter: "3" });
    const e = await erreurDe(b.client.fonction("agenda/etat"));
    expect([e.genre, e.statut]).toEqual([genre, 429]);
    expect(b.client.session.value).not.toBeNull();
    expect(b.coffre.valeurs.has(`session.${u.id}`)).toBe(true);
  });

  it("returns a 401 asking for the second factor without refreshing", async () => {
    const b = await banc();
    await connecte(b, "totp@exemple.fr", { totp: true });
    const e = await erreurDe(b.client.fonction("agenda/etat"));
    expect([e.genre, e.code, e.message]).toEqual([
      "fonction",
      "insufficient_aal",
      "Tapez d'abord votre code de double authentification.",
    ]);
    expect(rafraichissements(b)).toHaveLength(0);
    expect(b.client.session.value).not.toBeNull();
  });
});

describe("account switch and sign-out during a refresh", () => {
  it("fails with bascule_espace and still stores the rotated tokens under that account", async () => {
    const b = await banc({ standin: { dureeJeton: 30 } });
    const { u, session } = await connecte(b);
    b.s.ajouterFaute({ route: "auth/token", genre: "attente", delaiMs: 150 });
    const appel = erreurDe(b.client.rpc("mon_compte"));
    await new Promise((ok) => setTimeout(ok, 30));
    await b.client.changerDeCompte("autre-compte-42");
    const e = await appel;
    expect([e.genre, e.code]).toEqual(["annule", "bascule_espace"]);
    expect(b.client.session.value).toBeNull();
    const gardee = lireSessionStockee(b.coffre.valeurs.get(`session.${u.id}`)!)!;
    expect(gardee.refreshToken).not.toBe(session.refreshToken);
  });

  it("never writes a signed-out account back to the vault", async () => {
    const b = await banc({ standin: { dureeJeton: 30 } });
    await connecte(b);
    b.s.ajouterFaute({ route: "auth/token", genre: "attente", delaiMs: 150 });
    const appel = erreurDe(b.client.rpc("mon_compte"));
    await new Promise((ok) => setTimeout(ok, 30));
    await deconnexion(b.client);
    expect((await appel).code).toBe("bascule_espace");
    expect(b.coffre.valeurs.size).toBe(0);
  });
});
