// Reading a company's website for the model requests: the home page, then a few well-chosen pages
// of the same site, one after the other, assembled into one bounded text block.
import { hoteDisponible, invoke } from "../hote";
import { langue, t, type Textes } from "../i18n";
import { clePage, verifierAdresseSite } from "./adresses";
import { selectionnerLiens } from "./liens";
import { texteDePage } from "./texte";

export const TEXTES_SITE = {
  echec: {
    fr: "Impossible de lire ce site. Collez plutôt un texte.",
    en: "Can't read this website. Paste some text instead.",
  },
  lecture: { fr: "Lecture de votre site…", en: "Reading your website…" },
} satisfies Textes;

export const LIMITES_SITE = {
  texteMax: 15_000,
  pagesEnPlus: 3,
  texteMin: 80,
  octetsMax: 3_000_000,
} as const;

export const MOTS_OFFRE = [
  "a-propos",
  "apropos",
  "about",
  "offre",
  "offres",
  "services",
  "service",
  "solutions",
  "solution",
  "tarifs",
  "tarif",
  "pricing",
  "prix",
  "produit",
  "produits",
  "product",
  "products",
  "qui-sommes-nous",
] as const;

export const GROUPES_RECHERCHE = [
  ["a-propos", "apropos", "about", "qui-sommes-nous", "notre-histoire", "entreprise", "societe", "company"],
  ["actualite", "actualites", "news", "blog", "presse", "press", "journal"],
  ["carriere", "carrieres", "careers", "jobs", "recrutement", "nous-rejoindre", "join-us", "emplois"],
] as const;

/** The site could not be read: the user is invited to paste text instead. */
export class ErreurSite extends Error {
  constructor() {
    super(t(TEXTES_SITE, "echec"));
    this.name = "ErreurSite";
  }
  /** The message in the language shown now (the language may have changed since). */
  get texte(): string {
    return TEXTES_SITE.echec[langue.value];
  }
}

export interface PageLue {
  url: string;
  html: string;
}

export type LecturePage = (url: string, signal?: AbortSignal) => Promise<PageLue>;

/** The first `max` bytes of a response body, as text (invalid sequences replaced). */
async function corpsBorne(r: Response, max: number): Promise<string> {
  if (!r.body) return (await r.text()).slice(0, max);
  const lecteur = r.body.getReader();
  const morceaux: Uint8Array[] = [];
  let total = 0;
  while (total < max) {
    const { done, value } = await lecteur.read();
    if (done) break;
    morceaux.push(value.subarray(0, max - total));
    total += Math.min(value.length, max - total);
  }
  await lecteur.cancel().catch(() => {});
  const tout = new Uint8Array(total);
  let i = 0;
  for (const m of morceaux) {
    tout.set(m, i);
    i += m.length;
  }
  return new TextDecoder().decode(tout);
}

/**
 * One page: through the host, which alone may connect under its address rules; in a plain browser
 * (development), an ordinary request that fails on a non-success status.
 */
export const lirePage: LecturePage = async (url, signal) => {
  if (hoteDisponible()) return invoke("page_lire", { url });
  const r = await fetch(url, { headers: { Accept: "text/html" }, signal });
  if (!r.ok) throw new Error(`HTTP ${r.status}`);
  return { url: r.url || url, html: await corpsBorne(r, LIMITES_SITE.octetsMax) };
};

/** Cut to at most `n` UTF-16 units, never between the halves of a surrogate pair. */
function couper(s: string, n: number): string {
  if (s.length <= n) return s;
  const c = s.charCodeAt(n - 1);
  return s.slice(0, c >= 0xd800 && c <= 0xdbff ? n - 1 : n);
}

function raison(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The home page: checked address, fetched; any failure is the site reading failure. */
async function lireAccueil(saisie: string, lire: LecturePage, signal?: AbortSignal): Promise<PageLue> {
  const url = verifierAdresseSite(saisie);
  if (!url) throw new ErreurSite();
  try {
    const page = await lire(url, signal);
    return { url: page.url || url, html: page.html };
  } catch (e) {
    console.warn(`[Kestrava] site ${url} : ${raison(e)}`);
    throw new ErreurSite();
  }
}

/**
 * "Site : " and the home address, a blank line, then the texts of the home page and of up to three
 * pages about the offer, at most 15,000 characters in all.
 */
export async function texteSite(saisie: string, lire: LecturePage = lirePage, signal?: AbortSignal): Promise<string> {
  const accueil = await lireAccueil(saisie, lire, signal);
  const textes = [texteDePage(accueil.html)];
  let total = textes[0].length;
  for (const lien of selectionnerLiens(accueil.html, accueil.url, MOTS_OFFRE, LIMITES_SITE.pagesEnPlus)) {
    if (total >= LIMITES_SITE.texteMax || signal?.aborted) break;
    try {
      const texte = texteDePage((await lire(lien, signal)).html);
      if (texte) {
        textes.push(texte);
        total += texte.length;
      }
    } catch {
      // Only the home page is required.
    }
  }
  const joint = textes.filter(Boolean).join("\n\n");
  if (joint.length < LIMITES_SITE.texteMin) throw new ErreurSite();
  const tete = `Site : ${accueil.url}\n\n`;
  return tete + couper(joint, LIMITES_SITE.texteMax - tete.length);
}

/** The site text of an optional typed address: empty when there is none or it cannot be read. */
export async function texteSiteSilencieux(
  saisie: string,
  lire: LecturePage = lirePage,
  signal?: AbortSignal,
): Promise<string> {
  if (!verifierAdresseSite(saisie)) return "";
  try {
    return await texteSite(saisie, lire, signal);
  } catch {
    return "";
  }
}

export interface PagesRecherche {
  texte: string;
  pages: string[];
}

/**
 * The home page and up to three pages about the company, its news and its hiring, each under
 * "PAGE : " and its address, at most 15,000 characters in all.
 */
export async function pagesRecherche(
  saisie: string,
  lire: LecturePage = lirePage,
  signal?: AbortSignal,
): Promise<PagesRecherche> {
  const accueil = await lireAccueil(saisie, lire, signal);
  const cles = new Set([clePage(accueil.url)]);
  const aLire: string[] = [];
  const retenir = (lien: string | undefined) => {
    if (!lien || aLire.length >= LIMITES_SITE.pagesEnPlus || cles.has(clePage(lien))) return;
    cles.add(clePage(lien));
    aLire.push(lien);
  };
  for (const groupe of GROUPES_RECHERCHE) retenir(selectionnerLiens(accueil.html, accueil.url, groupe, 1)[0]);
  for (const lien of selectionnerLiens(accueil.html, accueil.url, GROUPES_RECHERCHE.flat(), 6)) retenir(lien);

  const lues = [{ url: accueil.url, texte: texteDePage(accueil.html) }];
  let total = lues[0].texte.length;
  for (const lien of aLire) {
    if (total >= LIMITES_SITE.texteMax || signal?.aborted) break;
    try {
      const page = await lire(lien, signal);
      const texte = texteDePage(page.html);
      lues.push({ url: page.url || lien, texte });
      total += texte.length;
    } catch {
      // Only the home page is required.
    }
  }
  const gardees = lues.filter((p) => p.texte);
  if (gardees.reduce((n, p) => n + p.texte.length, 0) < LIMITES_SITE.texteMin) throw new ErreurSite();

  let texte = `Site : ${accueil.url}`;
  const pages: string[] = [];
  for (const p of gardees) {
    const bloc = `\n\nPAGE : ${p.url}\n${p.texte}`;
    pages.push(p.url);
    if (texte.length + bloc.length > LIMITES_SITE.texteMax) {
      texte += couper(bloc, LIMITES_SITE.texteMax - texte.length);
      break;
    }
    texte += bloc;
  }
  return { texte, pages };
}
