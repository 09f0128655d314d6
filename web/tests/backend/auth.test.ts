// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import {
  adresseConnexionGoogle,
  changerMotDePasse,
  connexionEnAttente,
  connexionMotDePasse,
  deconnexion,
  facteurVerifie,
  inscription,
  inscrireFacteur,
  recuperation,
  traiterLienConnexion,
  verifierCode,
} from "../../src/backend/auth";
import { codeRequis } from "../../src/backend/session";
import { langue } from "../../src/i18n";
import { codeTotp } from "../../../tests/standins/index.ts";
import { banc, connecte, erreurDe, MOT_DE_PASSE } from "./outils";

afterEach(() => {
  langue.value = "fr";
});

const INSCRIPTION = { email: " Nina@Exemple.fr ", motDePasse: MOT_DE_PASSE, nom: "Nina", entreprise: "Atelier" };

describe("password sign-in", () => {
  it("reports wrong credentials in the interface language", async () => {
    const b = await banc();
    b.s.creerUtilisateur({ email: "lea@exemple.fr", motDePasse: MOT_DE_PASSE });
    const e = await erreurDe(connexionMotDePasse(b.client, "lea@exemple.fr", "faux"));
    expect([e.genre, e.code, e.statut, e.message]).toEqual([
      "auth",
      "invalid_credentials",
      400,
      "Email ou mot de passe incorrect.",
    ]);
    langue.value = "en";
    expect(e.texte).toBe("Wrong email or password.");
    const f = await erreurDe(connexionMotDePasse(b.client, "x@exemple.fr", "faux"));
    expect(f.message).toBe("Wrong email or password.");
  });

  it("trims and lower-cases the e-mail", async () => {
    const b = await banc();
    b.s.creerUtilisateur({ email: "lea@exemple.fr", motDePasse: MOT_DE_PASSE });
    const r = await connexionMotDePasse(b.client, "  LEA@Exemple.FR ", MOT_DE_PASSE);
    expect(r.session.utilisateur).toMatchObject({ email: "lea@exemple.fr", fournisseur: "email" });
    expect(r.codeRequis).toBe(false);
  });
});

describe("sign-up and links", () => {
  it("confirms by e-mail: the link signs in once, through the pending proof key", async () => {
    const b = await banc();
    expect(await inscription(b.client, INSCRIPTION)).toBe("confirmation");
    const envoi = b.s.vues("auth/v1/signup")[0];
    expect(envoi.query.redirect_to).toBe("kestrava2://auth-callback");
    expect(envoi.corps).toMatchObject({
      email: "nina@exemple.fr",
      code_challenge_method: "s256",
      data: { nom: "Nina", entreprise: "Atelier", langue: "fr" },
    });
    expect(JSON.parse(b.coffre.valeurs.get("pkce")!)).toMatchObject({ type: "signup", email: "nina@exemple.fr" });
    expect(await connexionEnAttente(b.client)).toBe(true);

    const lien = b.s.dernierLien("nina@exemple.fr")!;
    const r = await traiterLienConnexion(b.client, lien);
    expect(r.genre).toBe("connexion");
    expect(b.client.session.value?.utilisateur.email).toBe("nina@exemple.fr");
    expect(b.coffre.valeurs.has("pkce")).toBe(false);

    const encore = await erreurDe(traiterLienConnexion(b.client, lien));
    expect([encore.code, encore.message]).toEqual(["pkce_absent", "Email confirmé. Connectez-vous."]);
  });

  it("says when the account exists, and opens a session at once when the server allows", async () => {
    const b = await banc();
    b.s.creerUtilisateur({ email: "nina@exemple.fr", motDePasse: MOT_DE_PASSE });
    const e = await erreurDe(inscription(b.client, INSCRIPTION));
    expect([e.code, e.message]).toEqual(["user_already_exists", "Un compte existe déjà avec cet email. Connectez-vous."]);
    b.s.options.confirmationAuto = true;
    expect(await inscription(b.client, { ...INSCRIPTION, email: "neuf@exemple.fr" })).toBe("connecte");
    expect(b.client.session.value?.utilisateur.email).toBe("neuf@exemple.fr");
  });

  it("recovers a password: the link opens a recovery session, then the new password works", async () => {
    const b = await banc();
    b.s.creerUtilisateur({ email: "lea@exemple.fr", motDePasse: MOT_DE_PASSE });
    await recuperation(b.client, "lea@exemple.fr");
    const r = await traiterLienConnexion(b.client, b.s.dernierLien("lea@exemple.fr")!);
    expect(r.genre).toBe("recuperation");
    const memeE = await erreurDe(changerMotDePasse(b.client, MOT_DE_PASSE));
    expect(memeE.message).toBe("Choisissez un mot de passe différent de l'ancien.");
    await changerMotDePasse(b.client, "nouveau-mot-de-passe");
    await deconnexion(b.client);
    await expect(connexionMotDePasse(b.client, "lea@exemple.fr", "nouveau-mot-de-passe")).resolves.toBeTruthy();
  });

  it("signs in through the browser provider within 15 minutes of the start", async () => {
    let maintenant = Date.now();
    const b = await banc({ client: { maintenant: () => maintenant } });
    const adresse = await adresseConnexionGoogle(b.client);
    const q = new URL(adresse).searchParams;
    expect(Object.fromEntries(q)).toMatchObject({
      provider: "google",
      redirect_to: "kestrava2://auth-callback",
      code_challenge_method: "s256",
      prompt: "select_account",
    });
    const navigateur = await fetch(adresse, { redirect: "manual" });
    const lien = navigateur.headers.get("location")!;
    expect(lien.startsWith("kestrava2://auth-callback?code=")).toBe(true);

    maintenant += 16 * 60000;
    expect((await erreurDe(traiterLienConnexion(b.client, lien))).code).toBe("pkce_absent");
    maintenant -= 2 * 60000;
    const r = await traiterLienConnexion(b.client, lien);
    expect(r.session.utilisateur.fournisseur).toBe("google");
    expect(b.coffre.valeurs.has("pkce.google")).toBe(false);
  });

  it("accepts a link carrying tokens only while a sign-in started here is pending, and only once", async () => {
    const b = await banc();
    b.s.creerUtilisateur({ email: "autre@exemple.fr", motDePasse: MOT_DE_PASSE });
    const etranger = await connexionMotDePasse(b.nouveauClient(), "autre@exemple.fr", MOT_DE_PASSE);
    const lien = `kestrava2://auth-callback#access_token=${etranger.session.accessToken}&refresh_token=${etranger.session.refreshToken}&expires_in=3600`;
    b.coffre.valeurs.clear();

    const refuse = await erreurDe(traiterLienConnexion(b.client, lien));
    expect([refuse.code, refuse.message]).toEqual([
      "lien_inattendu",
      "Ce lien de connexion n'a pas été demandé depuis Kestrava. Connectez-vous depuis l'application.",
    ]);
    expect(b.client.session.value).toBeNull();
    expect(b.s.vues("auth/v1/user")).toHaveLength(0);

    await adresseConnexionGoogle(b.client);
    const r = await traiterLienConnexion(b.client, lien);
    expect(r.session.utilisateur.email).toBe("autre@exemple.fr");
    await deconnexion(b.client);
    expect((await erreurDe(traiterLienConnexion(b.client, lien))).code).toBe("lien_inattendu");
  });

  it.each([
    [
      "an error link",
      "kestrava2://auth-callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired",
      "otp_expired",
      "Ce lien a expiré ou a déjà servi. Demandez-en un nouveau.",
    ],
    [
      "an error without code",
      "kestrava2://auth-callback?error=access_denied&error_description=Link+invalid",
      "otp_expired",
      "Ce lien a expiré ou a déjà servi. Demandez-en un nouveau.",
    ],
    [
      "a link with nothing usable",
      "kestrava2://auth-callback?foo=1",
      "lien_invalide",
      "Ce lien n'est pas valable. Demandez-en un nouveau.",
    ],
    [
      "another scheme",
      "https://exemple.fr/auth-callback?code=1",
      "lien_invalide",
      "Ce lien n'est pas valable. Demandez-en un nouveau.",
    ],
  ])("refuses %s", async (_, lien, code, message) => {
    const b = await banc();
    const e = await erreurDe(traiterLienConnexion(b.client, lien));
    expect([e.genre, e.code, e.message]).toEqual(["auth", code, message]);
  });
});

describe("second factor", () => {
  it("asks for the code after the password, then opens the second-level session", async () => {
    const b = await banc();
    const { u, codeRequis: requis } = await connecte(b, "totp@exemple.fr", { totp: true });
    expect(requis).toBe(true);
    const facteur = facteurVerifie(b.client.session.value)!;

    const court = await erreurDe(verifierCode(b.client, facteur, "12 34"));
    expect(court.message).toBe("Tapez les 6 chiffres affichés par votre app d'authentification.");
    expect(b.s.vues("auth/v1/factors")).toHaveLength(0);

    const faux = String((Number(codeTotp(u.secretTotp!)) + 500000) % 1000000).padStart(6, "0");
    const e = await erreurDe(verifierCode(b.client, facteur, faux));
    expect(e.message).toBe("Code incorrect. Vérifiez l'heure du PC et du téléphone, puis tapez le code affiché maintenant.");

    const s = await verifierCode(b.client, facteur, codeTotp(u.secretTotp!).replace(/(\d{3})/, "$1 "));
    expect(codeRequis(s)).toBe(false);
    await expect(b.client.fonction("agenda/etat")).resolves.toEqual({ connexions: [] });
  });

  it("enrols an authenticator app, removing unverified leftovers first", async () => {
    const b = await banc();
    const { u } = await connecte(b);
    const premier = await inscrireFacteur(b.client);
    const second = await inscrireFacteur(b.client);
    expect(b.s.utilisateurs.get(u.id)!.facteurs.map((f) => f.id)).toEqual([second.id]);
    expect(second.uri).toContain("issuer=Kestrava");
    expect(b.s.vues("auth/v1/factors").find((r) => r.methode === "POST")!.corps).toMatchObject({
      factor_type: "totp",
      issuer: "Kestrava",
      friendly_name: expect.stringMatching(/^Kestrava Windows \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/),
    });
    expect(premier.id).not.toBe(second.id);
    await verifierCode(b.client, second.id, codeTotp(second.secret));
    expect(b.client.session.value!.utilisateur.facteurs).toEqual([{ id: second.id, statut: "verified" }]);
  });
});

describe("sign-out", () => {
  it("forgets the session at once and tells the server", async () => {
    const b = await banc();
    const { session } = await connecte(b);
    await deconnexion(b.client);
    expect(b.client.session.value).toBeNull();
    expect(b.coffre.valeurs.size).toBe(0);
    const [logout] = b.s.vues("auth/v1/logout");
    expect(logout.query).toEqual({ scope: "local" });
    expect(logout.entetes.authorization).toBe(`Bearer ${session.accessToken}`);
    const autre = b.nouveauClient();
    autre.session.value = session;
    expect((await erreurDe(autre.rafraichir())).code).toBe("session_expiree");
  });

  it("signs out even when the server cannot be reached", async () => {
    const b = await banc();
    await connecte(b);
    await b.s.arreter();
    await deconnexion(b.client);
    expect(b.client.session.value).toBeNull();
    expect(b.client.demonstration()).toBe(true);
  });
});
