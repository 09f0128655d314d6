import { describe, expect, it } from "vitest";
import { demarrerBackend, resultatLien } from "./index";

describe("sign-in links from the host", () => {
  it("handles auth-callback links delivered as lien-profond events and leaves other links alone", async () => {
    await demarrerBackend();
    window.__KV_EVENEMENT!("lien-profond", JSON.stringify("kestrava2://agenda?statut=ok"), "");
    await new Promise((ok) => setTimeout(ok, 0));
    expect(resultatLien.value).toBeNull();
    window.__KV_EVENEMENT!("lien-profond", JSON.stringify("kestrava2://auth-callback?rien=1"), "");
    await new Promise((ok) => setTimeout(ok, 0));
    expect(resultatLien.value).toEqual({ erreur: "Ce lien n'est pas valable. Demandez-en un nouveau." });
  });

  it("ignores a lien-profond event sent by a window instead of the host", async () => {
    await demarrerBackend();
    resultatLien.value = null;
    window.__KV_EVENEMENT!("lien-profond", JSON.stringify("kestrava2://auth-callback?rien=1"), "souffleur");
    await new Promise((ok) => setTimeout(ok, 0));
    expect(resultatLien.value).toBeNull();
  });
});
