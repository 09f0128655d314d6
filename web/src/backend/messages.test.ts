import { afterEach, describe, expect, it } from "vitest";
import { langue } from "../i18n";
import { traduire } from "./dictionnaire";
import { codeAuth, erreurBase, erreurFonction, messageAuth, messageFonction } from "./erreurs";
import { M } from "./messages";

afterEach(() => {
  langue.value = "fr";
});

describe("function messages", () => {
  it.each([
    ["non_connecte", "", 401, M.sessionExpiree],
    ["requete_invalide", "Le texte est vide.", 400, "Le texte est vide."],
    ["requete_invalide", " ", 400, M.requeteRefusee],
    ["api_error", "upstream", 502, M.apiIndisponible],
    ["overloaded_error", "", 529, M.tresDemande],
    ["quota_atteint", "Quota de transcription atteint pour ce mois.", 402, "Quota de transcription atteint pour ce mois."],
    ["autre", "Claude a refusé la requête", 500, M.generique],
    ["autre", "Erreur du modèle sonnet", 500, M.generique],
    ["autre", "Réponse — incomplète", 500, M.generique],
    ["autre", "", 429, M.tresDemande],
    ["autre", "", 529, M.tresDemande],
    ["autre", "", 500, M.generique],
    ["autre", "Les claudettes sont prêtes.", 500, "Les claudettes sont prêtes."],
  ])("%s / %j / %i", (code, serveur, statut, attendu) => {
    expect(messageFonction(code, serveur, statut)).toBe(attendu);
  });

  it("takes the code from the error type, else from the status", () => {
    expect(erreurFonction({ error: { type: "compte_introuvable" } }, 404).code).toBe("compte_introuvable");
    expect(erreurFonction({ code: 401, message: "Invalid JWT" }, 401).code).toBe("non_connecte");
    expect(erreurFonction(null, 503).code).toBe("http_503");
  });
});

describe("database messages", () => {
  it.each([
    [{ code: "P0001", message: "Objectif introuvable." }, "Objectif introuvable."],
    [{ code: "42501", message: "" }, M.generique],
    [{ code: "57014", message: "canceling statement due to statement timeout" }, M.baseLente],
    [{ code: "P0002" }, M.compteIntrouvable],
    [{ code: "23505", message: "duplicate key" }, M.generique],
  ])("%j", (corps, attendu) => {
    expect(erreurBase(corps, 400).texteFr).toBe(attendu);
  });

  it("uses http_ and the status without a code", () => {
    expect(erreurBase(null, 500).code).toBe("http_500");
  });
});

describe("authentication codes", () => {
  it.each([
    [{ error_code: "weak_password", msg: "x" }, "weak_password"],
    [{ error: "invalid_grant", error_description: "Invalid login credentials" }, "invalid_credentials"],
    [{ msg: "Email not confirmed" }, "email_not_confirmed"],
    [{ msg: "User already registered" }, "user_already_exists"],
    [{ error_description: "Invalid Refresh Token: Refresh Token Not Found" }, "refresh_token_not_found"],
    [{ msg: "Password should be at least 8 characters" }, "weak_password"],
    [{ msg: "Email rate limit exceeded" }, "over_email_send_rate_limit"],
    [{ msg: "Signups not allowed for this instance" }, "signup_disabled"],
    [{ error: "access_denied", error_description: "Email link is invalid" }, "otp_expired"],
    [{ msg: "Token has expired" }, "otp_expired"],
    [{ error: "server_error" }, "server_error"],
    [{}, "erreur_auth"],
  ])("%j gives %s", (corps, code) => {
    expect(codeAuth(corps)).toBe(code);
  });

  it("falls back by status", () => {
    expect(messageAuth("inconnu", 502)).toBe(M.generique);
    expect(messageAuth("inconnu", 0)).toBe(M.generique);
    expect(messageAuth("inconnu", 422)).toBe(M.connexionEchouee);
  });
});

describe("French-to-English dictionary", () => {
  it("translates every message of the client", () => {
    for (const fr of Object.values(M)) {
      const en = traduire(fr, "en");
      expect(en, fr).not.toBe(fr);
      expect(en.length).toBeGreaterThan(0);
    }
  });

  it("translates catalogue patterns and leaves unknown texts as they are", () => {
    expect(traduire("Trop de demandes : réessayez dans 30 s.", "en")).toBe("Too many requests: try again in 30 s.");
    expect(traduire("Champ manquant : appelId.", "en")).toBe("Missing field: appelId.");
    expect(traduire("Un message nouveau.", "en")).toBe("Un message nouveau.");
    expect(traduire(M.reseau, "fr")).toBe(M.reseau);
  });

  it("follows the interface language", () => {
    langue.value = "en";
    expect(erreurFonction({ error: { type: "requete_trop_longue" } }, 413).message).toBe(
      "This request is too long. Shorten the text or the call excerpt.",
    );
    expect(erreurBase({ code: "P0001", message: "Langue invalide." }, 400).message).toBe("Invalid language.");
  });
});
