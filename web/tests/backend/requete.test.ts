// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { ClientBackend } from "../../src/backend/client";
import { langue } from "../../src/i18n";
import { CoffreMemoire } from "../../src/backend/session";
import { banc, connecte, erreurDe } from "./outils";

afterEach(() => {
  langue.value = "fr";
});

describe("requests", () => {
  it("send the public key, the bearer, the client id, and the language to functions only", async () => {
    const b = await banc();
    const { session } = await connecte(b);
    langue.value = "en";
    await b.client.fonction("agenda/etat");
    await b.client.rpc("mon_compte");
    await b.client.fournisseursAgenda();

    const [signIn] = b.s.vues("auth/v1/token");
    expect(signIn.query).toEqual({ grant_type: "password" });
    expect(signIn.entetes).toMatchObject({
      apikey: b.s.cleAnonyme,
      authorization: `Bearer ${b.s.cleAnonyme}`,
      accept: "application/json",
      "x-client-info": "kestrava-windows/0.4",
      "content-type": "application/json",
    });
    expect(signIn.entetes["x-kv-langue"]).toBeUndefined();

    const [fonction] = b.s.vues("functions/v1/agenda");
    expect(fonction.entetes.authorization).toBe(`Bearer ${session.accessToken}`);
    expect(fonction.entetes["x-kv-langue"]).toBe("en");
    const [rpc] = b.s.vues("rest/v1/rpc/mon_compte");
    expect(rpc.entetes["x-kv-langue"]).toBeUndefined();
    const [etat] = b.s.vues("functions/v1/etat");
    expect(etat.methode).toBe("GET");
    expect(etat.entetes.authorization).toBe(`Bearer ${b.s.cleAnonyme}`);
    expect(etat.entetes["content-type"]).toBeUndefined();
  });

  it("map transport failures to the network kind: time-out, dropped connection, server gone", async () => {
    const b = await banc({ delais: { requete: 100 } });
    await connecte(b);
    b.s.ajouterFaute({ route: "rpc/mon_compte", genre: "attente", delaiMs: 2000 });
    const delai = await erreurDe(b.client.rpc("mon_compte"));
    expect([delai.genre, delai.code, delai.message]).toEqual([
      "reseau",
      "delai",
      "Le serveur met trop de temps à répondre. Réessayez dans un instant.",
    ]);

    b.s.ajouterFaute({ route: "rpc/mon_compte", genre: "arret" });
    const coupe = await erreurDe(b.client.rpc("mon_compte"));
    expect([coupe.genre, coupe.code, coupe.message]).toEqual([
      "reseau",
      "reseau",
      "Pas de connexion. Vérifiez votre accès à internet.",
    ]);

    await b.s.arreter();
    expect((await erreurDe(b.client.fonction("agenda/etat"))).code).toBe("reseau");
    // Signed in, offline: the session stays.
    expect(b.client.session.value).not.toBeNull();
  });

  it("read an unreadable error body as nothing and fall back to the generic message", async () => {
    const b = await banc();
    await connecte(b);
    b.s.ajouterFaute({ route: "agenda/etat", genre: "statut", statut: 502, corps: "<html>Bad gateway</html>" });
    const e = await erreurDe(b.client.fonction("agenda/etat"));
    expect([e.genre, e.code, e.statut, e.details]).toEqual(["fonction", "http_502", 502, null]);
    expect(e.message).toBe("Une erreur est survenue. Réessayez dans un instant.");
  });

  it("refuse to run without a configured backend (demonstration mode)", async () => {
    const c = new ClientBackend({ config: () => ({ url: "", cleAnonyme: "" }), coffre: new CoffreMemoire() });
    expect(c.demonstration()).toBe(true);
    const e = await erreurDe(c.anonyme({ methode: "GET", chemin: "functions/v1/etat" }));
    expect([e.genre, e.code]).toEqual(["reseau", "non_configure"]);
    expect((await erreurDe(c.rpc("mon_compte"))).code).toBe("session_absente");
  });
});

describe("cross-origin headers of the stand-in", () => {
  it("let a page send the client's headers and read the headers the client reads", async () => {
    const b = await banc();
    const origine = "kestrava://localhost";
    const pre = await fetch(`${b.s.url}/functions/v1/claude`, {
      method: "OPTIONS",
      headers: {
        Origin: origine,
        "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "apikey, x-kv-langue",
      },
    });
    expect(pre.status).toBe(204);
    expect(pre.headers.get("access-control-allow-origin")).toBe(origine);
    const permis = pre.headers.get("access-control-allow-headers")!;
    for (const h of [
      "apikey",
      "authorization",
      "content-type",
      "x-client-info",
      "x-kv-langue",
      "x-kv-nom",
      "x-kv-ticket",
      "prefer",
    ])
      expect(permis).toContain(h);
    const r = await fetch(`${b.s.url}/functions/v1/etat`, { headers: { Origin: origine, apikey: b.s.cleAnonyme } });
    expect(r.headers.get("access-control-expose-headers")).toBe("x-kv-modele, x-kv-historique, retry-after, content-range");
  });
});

describe("calendar providers (anonymous state)", () => {
  it.each([
    ["the list", null, ["google", "microsoft"]],
    ["unknown on a server error", { genre: "statut", statut: 503 }, null],
    ["none on another failure", { genre: "statut", statut: 404, corps: {} }, []],
    ["unknown without connection", { genre: "arret" }, null],
  ])("gives %s", async (_, faute, attendu) => {
    const b = await banc();
    if (faute) b.s.ajouterFaute({ route: "etat", ...(faute as any) });
    expect(await b.client.fournisseursAgenda()).toEqual(attendu);
  });
});
