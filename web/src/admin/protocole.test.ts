import { describe, expect, it } from "vitest";
import { adresseAdmin, lireMessage, urlOuvrable } from "./protocole";

describe("admin console protocol", () => {
  const cadre = {};
  it.each([
    [{ source: cadre, origin: "null", data: { type: "kv-admin-pret" } }, { type: "kv-admin-pret" }],
    [
      { source: cadre, origin: "null", data: { type: "kv-admin-jeton", id: 3 } },
      { type: "kv-admin-jeton", id: 3 },
    ],
    [{ source: cadre, origin: "null", data: { type: "kv-admin-jeton", id: "3" } }, null],
    [{ source: {}, origin: "null", data: { type: "kv-admin-pret" } }, null],
    [{ source: cadre, origin: "kvadmin://localhost", data: { type: "kv-admin-pret" } }, null],
    [{ source: cadre, origin: "null", data: "kv-admin-pret" }, null],
    [{ source: cadre, origin: "null", data: { type: "autre" } }, null],
  ])("message %#", (e, attendu) => {
    expect(lireMessage(e as MessageEvent, cadre)).toEqual(attendu);
  });

  it.each([
    ["https://www.example.org/aide", true],
    ["http://example.org", true],
    ["mailto:support@example.org", true],
    ["http://localhost:8080/", false],
    ["https://kvadmin.localhost/", false],
    ["http://LOCALHOST./", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["kestrava2://auth-callback", false],
    ["pas une url", false],
    [`https://example.org/${"a".repeat(2000)}`, false],
  ])("opens %s: %s", (url, attendu) => {
    expect(urlOuvrable(url)).toBe(attendu);
  });

  it("builds the frame address with the backend configuration and the route", () => {
    expect(adresseAdmin("https://p.example.co", "cle_publique", "clients")).toBe(
      "kvadmin://localhost/index.html?embarque=1&sb=https%3A%2F%2Fp.example.co&anon=cle_publique#/clients",
    );
  });
});
