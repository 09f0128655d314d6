import { afterEach, describe, expect, it, vi } from "vitest";
import { langue } from "../i18n";
import { ErreurSite, pagesRecherche, texteSite, texteSiteSilencieux, type LecturePage } from "./lecteur";

const PHRASE = "Acme fabrique des outils de mesure pour les laboratoires et les industriels exigeants.";

/** A site held in memory: address → HTML, or a redirect target; every request is recorded. */
function site(pages: Record<string, string | { vers: string; html: string }>) {
  const demandes: string[] = [];
  const lire: LecturePage = async (url) => {
    demandes.push(url);
    const p = pages[url];
    if (p === undefined) throw new Error("404");
    return typeof p === "string" ? { url, html: p } : { url: p.vers, html: p.html };
  };
  return { lire, demandes };
}

afterEach(() => {
  langue.value = "fr";
  vi.restoreAllMocks();
});

describe("site text reader", () => {
  it("reads the home page over https, then up to three offer pages of the same site", async () => {
    const s = site({
      "https://acme.fr/": {
        vers: "https://www.acme.fr/",
        html:
          `<title>Acme</title><p>${PHRASE}</p><a href="/offres">Offres</a><a href="https://www.acme.fr/offres/">x</a>` +
          `<a href="/contact">Contact</a><a href="/tarifs">Tarifs</a><a href="/about">A</a><a href="/services">S</a>`,
      },
      "https://www.acme.fr/offres": "<p>Offre un</p>",
      "https://www.acme.fr/about": "<p>Depuis 1990</p>",
    });
    const texte = await texteSite(" acme.fr ", s.lire);
    expect(s.demandes).toEqual([
      "https://acme.fr/",
      "https://www.acme.fr/offres",
      "https://www.acme.fr/tarifs",
      "https://www.acme.fr/about",
    ]);
    // The title heads the text; links written inline stay on one line.
    expect(texte).toBe(
      `Site : https://www.acme.fr/\n\nAcme\nAcme ${PHRASE}\nOffres x Contact Tarifs A S\n\nOffre un\n\nDepuis 1990`,
    );
  });

  it("stops at 15,000 characters, the whole answer included", async () => {
    const long = `<p>${"mot ".repeat(3000)}</p>`;
    const s = site({
      "https://acme.fr/": `<p>${PHRASE}</p><a href="/offre-a">a</a><a href="/offre-b">b</a><a href="/offre-c">c</a>`,
      "https://acme.fr/offre-a": long,
      "https://acme.fr/offre-b": long.replace("mot", "autre"),
      "https://acme.fr/offre-c": long,
    });
    const texte = await texteSite("https://acme.fr/", s.lire);
    expect(texte.length).toBe(15_000);
    expect(s.demandes).toHaveLength(3); // 12,000 characters after the second offer page: no third
  });

  it.each([
    ["an address with a space", "acme .fr", {}],
    ["an address without a dot", "acme", {}],
    ["a home page that fails", "acme.fr", {}],
    [
      "a site of scripts and navigation only",
      "acme.fr",
      { "https://acme.fr/": "<nav>Accueil Offres</nav><script>x()</script><p>Bienvenue</p>" },
    ],
  ])("fails with the site reading message: %s", async (_, saisie, pages) => {
    const avertir = vi.spyOn(console, "warn").mockImplementation(() => {});
    const s = site(pages);
    await expect(texteSite(saisie, s.lire)).rejects.toThrow(new ErreurSite().message);
    if (saisie.includes(" ") || !saisie.includes(".")) expect(s.demandes).toEqual([]);
    if (Object.keys(pages).length === 0 && saisie === "acme.fr")
      expect(avertir).toHaveBeenCalledWith("[Kestrava] site https://acme.fr/ : 404");
    expect(await texteSiteSilencieux(saisie, s.lire)).toBe("");
  });

  it("gives its failure in the interface language", async () => {
    langue.value = "en";
    await expect(texteSite("acme", site({}).lire)).rejects.toThrow("Can't read this website. Paste some text instead.");
    langue.value = "fr";
    await expect(texteSite("acme", site({}).lire)).rejects.toThrow("Impossible de lire ce site. Collez plutôt un texte.");
  });

  it("skips a failing secondary page and stops before the next page once aborted", async () => {
    const arret = new AbortController();
    const s = site({
      "https://acme.fr/": `<p>${PHRASE}</p><a href="/offre-a">a</a><a href="/offre-b">b</a><a href="/offre-c">c</a>`,
      "https://acme.fr/offre-b": "<p>B</p>",
    });
    const lire: LecturePage = async (url, signal) => {
      const p = await s.lire(url, signal);
      if (url.endsWith("offre-b")) arret.abort();
      return p;
    };
    const texte = await texteSite("acme.fr", lire, arret.signal);
    expect(s.demandes).toEqual(["https://acme.fr/", "https://acme.fr/offre-a", "https://acme.fr/offre-b"]);
    expect(texte.endsWith("\n\nB")).toBe(true);
  });
});

describe("research page reader", () => {
  it("takes the first page of each group, then other keyword pages, three at most", async () => {
    const s = site({
      "https://www.acme.fr/":
        `<p>${PHRASE}</p><a href="/blog/article">Blog</a><a href="/qui-sommes-nous">Qui</a>` +
        `<a href="/societe/">Société</a><a href="/news">News</a><a href="/jobs">Emplois</a>`,
      "https://www.acme.fr/qui-sommes-nous": { vers: "https://www.acme.fr/qui-sommes-nous/", html: "<p>Fondée en 1990</p>" },
      "https://www.acme.fr/blog/article": "<p>Nouvelle usine</p>",
      "https://www.acme.fr/jobs": "<nav>menu</nav>",
    });
    const r = await pagesRecherche("www.acme.fr", s.lire);
    expect(s.demandes.slice(1)).toEqual([
      "https://www.acme.fr/qui-sommes-nous",
      "https://www.acme.fr/blog/article",
      "https://www.acme.fr/jobs",
    ]);
    expect(r.pages).toEqual([
      "https://www.acme.fr/",
      "https://www.acme.fr/qui-sommes-nous/",
      "https://www.acme.fr/blog/article",
    ]);
    expect(r.texte).toBe(
      `Site : https://www.acme.fr/\n\nPAGE : https://www.acme.fr/\n${PHRASE}\nBlog Qui Société News Emplois` +
        "\n\nPAGE : https://www.acme.fr/qui-sommes-nous/\nFondée en 1990\n\nPAGE : https://www.acme.fr/blog/article\nNouvelle usine",
    );
  });

  it("fills up to three pages with other keyword links when groups have none", async () => {
    const s = site({
      "https://acme.fr/": `<p>${PHRASE}</p><a href="/about">1</a><a href="/company">2</a><a href="/press">3</a><a href="/presse">4</a>`,
    });
    await pagesRecherche("acme.fr", s.lire);
    expect(s.demandes.slice(1)).toEqual(["https://acme.fr/about", "https://acme.fr/press", "https://acme.fr/company"]);
  });

  it("cuts the block that would pass 15,000 characters and ends there", async () => {
    const long = `<p>${"mot ".repeat(2500)}</p>`;
    const s = site({
      "https://acme.fr/": `<p>${PHRASE}</p><a href="/about">a</a><a href="/news">n</a><a href="/jobs">j</a>`,
      "https://acme.fr/about": long,
      "https://acme.fr/news": long.replace(/mot/g, "nouvelle"),
      "https://acme.fr/jobs": "<p>Poste</p>",
    });
    const r = await pagesRecherche("acme.fr", s.lire);
    expect(r.texte.length).toBe(15_000);
    expect(r.pages).toEqual(["https://acme.fr/", "https://acme.fr/about", "https://acme.fr/news"]);
    expect(s.demandes).toHaveLength(3); // over 15,000 characters read: the careers page is not fetched
  });

  it("fails when the pages hold under 80 characters", async () => {
    const s = site({
      "https://acme.fr/": '<p>Bienvenue</p><a href="/about">a</a>',
      "https://acme.fr/about": "<p>Court</p>",
    });
    await expect(pagesRecherche("acme.fr", s.lire)).rejects.toBeInstanceOf(ErreurSite);
  });
});
