import { afterEach, describe, expect, it, vi } from "vitest";
import { langue } from "../i18n";
import { compactSuivant, suivreCompact, type FenetreRedimensionnable } from "./compact";
import { emplacement, resoudreAlias, sectionSurlignee, type Ecran } from "./ecrans";
import { adresseFenetre, creerNavigation, type AdressePage } from "./navigation";
import { sectionsBarre } from "./sections";

/** A page address in memory: `exterieur` sets the fragment as a link would. */
function adresseMemoire(initiale = "") {
  let fragment = initiale;
  const rappels = new Set<() => void>();
  const ecrits: string[] = [];
  const adresse: AdressePage = {
    lire: () => fragment,
    ecrire: (f) => {
      fragment = f;
      ecrits.push(f);
    },
    effacer: () => {
      fragment = "";
    },
    ecouter: (rappel) => {
      rappels.add(rappel);
      return () => rappels.delete(rappel);
    },
  };
  return {
    adresse,
    ecrits,
    lire: () => fragment,
    exterieur(f: string) {
      fragment = f;
      rappels.forEach((r) => r());
    },
  };
}

function navigationDeTest(initiale = "", appelsConnus: string[] | null = ["c1"]) {
  const page = adresseMemoire(initiale);
  const nav = creerNavigation(page.adresse);
  const analyses = vi.fn();
  nav.enregistrerAnalyse(analyses);
  if (appelsConnus) nav.definirAppelConnu((id) => appelsConnus.includes(id));
  const ici = () => [nav.ecranCourant.value, nav.idCourant.value];
  return { page, nav, analyses, ici };
}

describe("aliases", () => {
  it.each<[Ecran, string | null, Ecran, string | null]>([
    ["tableau", "x", "aujourdhui", null],
    ["analyse", "c1", "ficheAppel", "c1"],
    ["analyse", null, "analyse", null],
    ["agenda", null, "planning", "rendezVous"],
    ["classement", "semaine", "progresser", "classement"],
    ["progresser", "chiffres", "tableauDeBord", null],
    ["progresser", "objectifs", "progresser", "objectifs"],
    ["ecosysteme", null, "profils", null],
    ["ecosysteme", "entreprise", "profils", null],
    ["ecosysteme", "positionnement", "profils", null],
    ["ecosysteme", "clients", "profils", "clients"],
    ["ecosysteme", "offre", "profils", "offre"],
    ["ecosysteme", "cycle", "framework", null],
    ["ecosysteme", "objections", "objections", null],
    ["ecosysteme", "argumentaire", "framework", "argumentaire"],
    ["ecosysteme", "ressources", "ressources", null],
    ["ecosysteme", "relances", "ecosysteme", "relances"],
    ["ecosysteme", "autre", "profils", null],
    ["profils", "positionnement", "profils", null],
    ["profils", "offre", "profils", "offre"],
    ["qualification", null, "framework", "qualification"],
    ["argumentaire", "x", "framework", "argumentaire:x"],
    ["argumentaire", null, "framework", "argumentaire"],
    ["ficheContact", "k7", "ficheContact", "k7"],
  ])("%s %s → %s %s", (ecran, id, ecranAttendu, idAttendu) => {
    expect(resoudreAlias(emplacement(ecran, id))).toEqual({ ecran: ecranAttendu, id: idAttendu });
  });
});

describe("highlighted section", () => {
  it.each<[Ecran, string | null, string | null]>([
    ["profils", "clients", "ecosysteme"],
    ["profils", null, "ecosysteme"],
    ["framework", "qualification", "ecosysteme"],
    ["qualification", null, "ecosysteme"],
    ["argumentaire", null, "ecosysteme"],
    ["objections", null, "ecosysteme"],
    ["ressources", null, "ecosysteme"],
    ["ecosysteme", "relances", "ecosysteme"],
    ["aujourdhui", null, "aujourdhui"],
    ["tableau", null, "aujourdhui"],
    ["tableauDeBord", null, "tableauDeBord"],
    ["ficheContact", "k7", "crm"],
    ["ficheAppel", "c1", "appels"],
    ["analyse", null, "appels"],
    ["exemplaire", null, "appels"],
    ["agenda", null, "planning"],
    ["relances", null, "relances"],
    ["classement", null, "progresser"],
    ["equipe", null, "equipe"],
    ["murmur", null, "murmur"],
    ["reglages", null, "reglages"],
    ["admin", null, "admin"],
    ["nouvelAppel", null, null],
    ["galerie", null, null],
  ])("%s %s → %s", (ecran, id, section) => {
    expect(sectionSurlignee(emplacement(ecran, id))).toBe(section);
  });

  it("follows the current location", () => {
    const { nav } = navigationDeTest();
    nav.aller("ecosysteme", "cycle");
    expect([nav.ecranCourant.value, nav.idCourant.value, nav.sectionCourante.value]).toEqual([
      "framework",
      null,
      "ecosysteme",
    ]);
  });
});

describe("start from the page address", () => {
  it.each<[string, string, string | null, string, string[]]>([
    ["#/analyse/c1", "ficheAppel", "c1", "#/ficheAppel/c1", ["c1"]],
    ["#/analyse/c2", "ficheAppel", "c2", "#/ficheAppel/c2", []],
    ["#/inconnu/3", "aujourdhui", null, "#/aujourdhui", []],
    ["", "aujourdhui", null, "#/aujourdhui", []],
    ["#/ficheContact/%E0%A4%A", "ficheContact", null, "#/ficheContact", []],
    ["#ficheContact/caf%C3%A9?onglet=notes", "ficheContact", "café", "#/ficheContact/caf%C3%A9", []],
    ["#/crm", "crm", null, "#/crm", []],
  ])("%j shows %s %s", (initiale, ecran, id, reecrit, analyses) => {
    const t = navigationDeTest(initiale);
    t.nav.demarrer();
    expect(t.ici()).toEqual([ecran, id]);
    expect(t.page.lire()).toBe(reecrit);
    expect(t.page.ecrits).toEqual(initiale === reecrit ? [] : [reecrit]);
    expect(t.analyses.mock.calls.map(([a]) => a)).toEqual(analyses);
  });

  it("starts no analysis before the owner of the state says which calls exist", () => {
    const t = navigationDeTest("#/analyse/c1", null);
    t.nav.demarrer();
    expect(t.ici()).toEqual(["ficheAppel", "c1"]);
    expect(t.analyses).not.toHaveBeenCalled();
  });

  it("follows a fragment changed from outside without touching the history", () => {
    const t = navigationDeTest("#/crm");
    const arreter = t.nav.demarrer();
    t.page.exterieur("#/analyse/c1");
    t.page.exterieur("#/analyse/inconnu");
    t.page.exterieur("#/agenda/%ZZ");
    expect(t.analyses.mock.calls).toEqual([["c1"]]);
    expect(t.ici()).toEqual(["planning", "rendezVous"]);
    expect(t.page.lire()).toBe("#/planning/rendezVous");
    expect(t.nav.peutRevenir.value).toBe(false);
    arreter();
    t.page.exterieur("#/crm");
    expect(t.ici()).toEqual(["planning", "rendezVous"]);
  });

  it("works over the page's own address", () => {
    history.replaceState(null, "", "#/analyse/c1");
    const nav = creerNavigation(adresseFenetre());
    nav.definirAppelConnu(() => true);
    const analyses = vi.fn();
    nav.enregistrerAnalyse(analyses);
    const arreter = nav.demarrer();
    expect([location.hash, analyses.mock.calls]).toEqual(["#/ficheAppel/c1", [["c1"]]]);
    history.replaceState(null, "", "#/classement");
    window.dispatchEvent(new HashChangeEvent("hashchange"));
    expect([nav.ecranCourant.value, location.hash]).toEqual(["progresser", "#/progresser/classement"]);
    nav.reinitialiser();
    expect([nav.ecranCourant.value, location.href.includes("#")]).toEqual(["aujourdhui", false]);
    arreter();
  });
});

describe("history", () => {
  it("keeps the last 50 locations and goes back to the default screen once empty", () => {
    const { nav, ici } = navigationDeTest();
    for (let i = 1; i <= 51; i++) nav.aller("ficheContact", `k${i}`);
    let retours = 0;
    for (; nav.peutRevenir.value; retours++) nav.retour();
    expect([retours, ...ici()]).toEqual([50, "ficheContact", "k1"]);
    nav.retour();
    expect(ici()).toEqual(["aujourdhui", null]);
  });

  it("adds nothing when the location is already shown", () => {
    const { nav, page } = navigationDeTest();
    nav.aller("tableau");
    nav.aller("aujourdhui");
    expect([nav.peutRevenir.value, page.ecrits]).toEqual([false, []]);
  });

  it("starts the analysis for the application's own navigation, with or without history", () => {
    const { nav, analyses, ici, page } = navigationDeTest();
    nav.aller("analyse", "c5");
    nav.remplacer("analyse", "c5");
    expect([analyses.mock.calls.length, ...ici(), page.lire()]).toEqual([2, "ficheAppel", "c5", "#/ficheAppel/c5"]);
    nav.remplacer("crm");
    nav.retour();
    expect(ici()).toEqual(["aujourdhui", null]);
  });

  it("reset empties the history and removes the fragment", () => {
    const { nav, page, ici } = navigationDeTest();
    nav.aller("crm");
    nav.reinitialiser("tableau");
    expect([...ici(), nav.peutRevenir.value, page.lire()]).toEqual(["aujourdhui", null, false, ""]);
  });
});

describe("Ctrl+digit", () => {
  const touche = (options: KeyboardEventInit) => new KeyboardEvent("keydown", { cancelable: true, ...options });

  it.each<[string, KeyboardEventInit, boolean, Ecran | null]>([
    ["Ctrl+2", { ctrlKey: true, code: "Digit2", key: "2" }, false, "planning"],
    ["Cmd+8 (Mon écosystème opens on its profiles)", { metaKey: true, code: "Digit8", key: "8" }, false, "profils"],
    ["Ctrl+1 on a layout without digits", { ctrlKey: true, code: "Digit1", key: "&" }, false, "aujourdhui"],
    ["Ctrl+keypad 4", { ctrlKey: true, code: "Numpad4", key: "4" }, false, "appels"],
    ["Ctrl+9", { ctrlKey: true, code: "Digit9", key: "9" }, false, null],
    ["2 alone", { code: "Digit2", key: "2" }, false, null],
    ["Ctrl+Shift+2", { ctrlKey: true, shiftKey: true, code: "Digit2", key: "@" }, false, null],
    ["Ctrl+Alt+2", { ctrlKey: true, altKey: true, code: "Digit2", key: "2" }, false, null],
    ["Ctrl+2 during a call", { ctrlKey: true, code: "Digit2", key: "2" }, true, null],
    ["Ctrl+5 during a call", { ctrlKey: true, code: "Digit5", key: "5" }, true, "relances"],
  ])("%s", (_, options, appelEnCours, cible) => {
    const { nav } = navigationDeTest();
    nav.aller("galerie");
    const e = touche(options);
    nav.gererRaccourci(e, appelEnCours);
    expect([nav.ecranCourant.value, e.defaultPrevented]).toEqual([cible ?? "galerie", cible !== null]);
  });

  it("ignores an event another listener handled", () => {
    const { nav } = navigationDeTest();
    const e = touche({ ctrlKey: true, code: "Digit3", key: "3" });
    e.preventDefault();
    nav.gererRaccourci(e, false);
    expect(nav.ecranCourant.value).toBe("aujourdhui");
  });
});

describe("compact layout", () => {
  it.each<[boolean, number, boolean]>([
    [true, 890, true],
    [false, 890, false],
    [false, 879, true],
    [false, 880, false],
    [true, 900, true],
    [true, 901, false],
    [true, 0, true],
    [false, -5, false],
  ])("was compact %s, %i px → %s", (precedent, hauteur, attendu) => {
    expect(compactSuivant(precedent, hauteur)).toBe(attendu);
  });

  it("starts wide without a height and follows each resize", () => {
    const fenetre = new EventTarget() as EventTarget & { innerHeight: number };
    fenetre.innerHeight = 0;
    const { compact, arreter } = suivreCompact(fenetre as FenetreRedimensionnable);
    const hauteurs = [700, 890, 0, 950, 890];
    const suite = hauteurs.map((h) => {
      fenetre.innerHeight = h;
      fenetre.dispatchEvent(new Event("resize"));
      return compact.value;
    });
    expect([false, ...suite]).toEqual([false, true, true, true, false, false]);
    arreter();
    fenetre.innerHeight = 500;
    fenetre.dispatchEvent(new Event("resize"));
    expect(compact.value).toBe(false);
  });
});

describe("sidebar", () => {
  afterEach(() => {
    langue.value = "fr";
  });

  it("shows the team section to a team account only and Admin to operators only", () => {
    const ids = (equipe: boolean, operateur: boolean) => {
      const { principales, dessous } = sectionsBarre({ equipe, operateur });
      return [principales.map((s) => s.id).join(" "), dessous.map((s) => s.id).join(" ")];
    };
    const principales = "aujourdhui planning crm appels relances progresser tableauDeBord ecosysteme";
    expect(ids(false, false)).toEqual([principales, "reglages"]);
    expect(ids(true, true)).toEqual([principales + " equipe", "reglages admin"]);
  });

  it("reads its texts in the interface language", () => {
    const barre = () => sectionsBarre({ equipe: true, operateur: true });
    expect([barre().principales[0].titre, barre().principales[0].raccourci]).toEqual(["Aujourd'hui", "Ctrl+1"]);
    langue.value = "en";
    const { principales, dessous } = barre();
    expect([principales[0].titre, principales[0].aide]).toEqual([
      "Today",
      "Your day: meetings, follow-ups and overdue items",
    ]);
    expect(principales.every((s) => s.titre && s.aide) && dessous.every((s) => s.titre)).toBe(true);
  });
});
