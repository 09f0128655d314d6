import { describe, expect, it } from "vitest";
import { clePage, verifierAdresseSite } from "./adresses";
import { selectionnerLiens } from "./liens";

const MOTS = ["offre", "about", "tarifs"];
const lien = (href: string, guillemet = '"') => `<a class="x" href=${guillemet}${href}${guillemet}>lien</a>`;

describe("same-site links worth reading", () => {
  it.each([
    ["a relative path", "/offres", "https://www.acme.fr/offres"],
    ["a path relative to the page", "offre/pro", "https://www.acme.fr/offre/pro"],
    ["an absolute address of the site", "https://acme.fr/about-us", "https://acme.fr/about-us"],
    ["a subdomain", "https://boutique.acme.fr/tarifs", "https://boutique.acme.fr/tarifs"],
    ["plain http", "http://acme.fr/offre", "http://acme.fr/offre"],
    ["a protocol-relative address", "//acme.fr/offre", "https://acme.fr/offre"],
    ["the fragment dropped", "/offre#haut", "https://www.acme.fr/offre"],
    ["the query kept", "/offre?x=1", "https://www.acme.fr/offre?x=1"],
    ["references decoded and spaces trimmed", " /offre?a=1&amp;b=2 ", "https://www.acme.fr/offre?a=1&b=2"],
    ["single quotes", "'/tarifs'", "https://www.acme.fr/tarifs"],
    ["a percent-encoded keyword", "/%6Fffre", "https://www.acme.fr/%6Fffre"],
    ["a keyword in capitals", "/OFFRE", "https://www.acme.fr/OFFRE"],
  ])("kept: %s", (_, href, attendu) => {
    const html = href.startsWith("'") ? lien(href.slice(1, -1), "'") : lien(href);
    expect(selectionnerLiens(html, "https://www.acme.fr/", MOTS, 5)).toEqual([attendu]);
  });

  it.each([
    ["another site", "https://autre.fr/offre"],
    ["a site whose name ends like this one", "https://faux-acme.fr/offre"],
    ["javascript", "javascript:alert('offre')"],
    ["JavaScript with spaces and capitals", " JavaScript:alert('/offre')"],
    ["data", "data:text/html,offre"],
    ["mailto", "mailto:offre@acme.fr"],
    ["ftp", "ftp://acme.fr/offre"],
    ["file", "file:///offre"],
    ["tel", "tel:+33offre"],
    ["no keyword", "/contact"],
    ["the home page", "/"],
    ["a PDF", "/offre.pdf"],
    ["an image", "/offre.JPG"],
    ["a PNG", "/offre.png"],
    ["an unquoted href", "/offre"],
    ["only a fragment", "#offre"],
  ])("left out: %s", (nom, href) => {
    const html = nom === "an unquoted href" ? `<a href=${href}>x</a>` : lien(href);
    expect(selectionnerLiens(html, "https://www.acme.fr/", MOTS, 5)).toEqual([]);
  });

  it("keeps document order, skips pages met twice under another spelling, stops at the maximum", () => {
    const html = [
      lien("/offres/"),
      lien("https://acme.fr/offres"),
      lien("https://www.acme.fr/OFFRES"),
      '<link href="/about">',
      lien("/about"),
      lien("/tarifs"),
      lien("/offre-2"),
    ].join("\n");
    expect(selectionnerLiens(html, "https://www.acme.fr/offres-du-mois", MOTS, 2)).toEqual([
      "https://www.acme.fr/offres/",
      "https://www.acme.fr/about",
    ]);
    expect(selectionnerLiens(lien("/offres/"), "https://acme.fr/offres", MOTS, 5)).toEqual([]);
  });
});

describe("site addresses", () => {
  it.each([
    ["acme.fr", "https://acme.fr/"],
    ["  www.acme.fr/offres  ", "https://www.acme.fr/offres"],
    ["HTTP://acme.fr", "http://acme.fr/"],
    ["https://acme.co.uk/a?b=1", "https://acme.co.uk/a?b=1"],
    ["", null],
    ["acme .fr", null],
    ["acme", null],
    ["https://localhost/", null],
    [".acme.fr", null],
    ["acme.fr.", null],
    ["ftp://acme.fr", null],
    ["javascript:alert(1)", null],
    ["https://", null],
  ])("%j", (saisie, attendu) => {
    expect(verifierAdresseSite(saisie)).toBe(attendu);
  });

  it("one key for the same page with or without www, trailing slash or capitals", () => {
    const cles = ["https://www.acme.fr/Offres/", "http://acme.fr/offres", "https://ACME.fr/offres?x=1"].map((u) =>
      clePage(u),
    );
    expect(new Set(cles)).toEqual(new Set(["acme.fr/offres"]));
    expect(clePage("https://acme.fr/")).toBe("acme.fr");
  });
});
