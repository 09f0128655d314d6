import { describe, expect, it } from "vitest";
import { lireDeploiement, sourcesConnexion } from "./config";
import { defi } from "./pkce";

describe("deployment values", () => {
  it("empty values mean offline demonstration", () => {
    const d = lireDeploiement({});
    expect(d.backend).toEqual({ url: "", cleAnonyme: "" });
    expect(sourcesConnexion(d)).toEqual(["'self'"]);
  });

  it.each([
    ["https://projet.exemple.co/", "https://projet.exemple.co"],
    ["http://127.0.0.1:54321", "http://127.0.0.1:54321"],
    ["http://projet.exemple.co", ""],
    ["https://moi:secret@projet.exemple.co", ""],
    ["http://localhost:x@projet.exemple.co/", ""],
    ["http://127.0.0.1@projet.exemple.co/", ""],
    ["http://127.0.0.1.projet.exemple.co/", ""],
    ["http://localhost:8080", "http://localhost:8080"],
    ["javascript:alert(1)", ""],
    [42, ""],
  ])("accepts %j as %j", (url, attendu) => {
    expect(lireDeploiement({ backend: { url, cleAnonyme: "a.b.c" } }).backend.url).toBe(attendu);
  });

  it("builds connect-src from the backend and transcription endpoints", () => {
    const d = lireDeploiement({
      backend: { url: "https://projet.exemple.co", cleAnonyme: "a.b.c" },
      transcription: {
        url: "wss://stt.exemple.com/transcribe-websocket",
        urlUe: "wss://stt-ue.exemple.com/transcribe-websocket",
      },
    });
    expect(sourcesConnexion(d)).toEqual([
      "'self'",
      "https://projet.exemple.co",
      "wss://projet.exemple.co",
      "wss://stt.exemple.com",
      "wss://stt-ue.exemple.com",
    ]);
  });

  it("the compiled file parses", async () => {
    const { deploiement } = await import("./config");
    expect(deploiement().backend).toHaveProperty("url");
  });
});

describe("proof key", () => {
  it("derives the challenge as Base64url SHA-256 of the verifier", async () => {
    expect(await defi("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });
});
