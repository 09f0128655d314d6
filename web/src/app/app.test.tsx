import { signal } from "@preact/signals";
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { roleAdministrateur } from "../admin/Admin";
import { backend } from "../backend";
import { alerteEtat, espace, statutEtat } from "../etat";
import { langue } from "../i18n";
import { aller, ecranCourant, idCourant, reinitialiser, type Ecran } from "../navigation";
import { App } from "./App";
import { membreEquipe } from "./compte";
import { definirAppelEnCours, ecouterRaccourcis } from "./raccourcis";

const quitterDemo = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("../etat/vie", async (original) => ({ ...(await original<object>()), quitterDemo }));

let racine: HTMLElement;
const compact = signal(false);

beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  reinitialiser();
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
  roleAdministrateur.value = false;
  membreEquipe.value = false;
  espace.value = { mode: "local", compteId: null, libelle: null };
  alerteEtat.value = null;
  backend().session.value = null;
  compact.value = false;
  quitterDemo.mockClear();
});

const $ = (s: string) => racine.querySelector<HTMLElement>(s);
const sections = () => [...racine.querySelectorAll<HTMLElement>(".kv-section")].map((b) => b.dataset.section);
const surlignees = () =>
  [...racine.querySelectorAll<HTMLElement>(".kv-section[aria-current=page]")].map((b) => b.dataset.section);
const afficher = () => act(() => render(<App compact={compact} />, racine));

const PRINCIPALES = ["aujourdhui", "planning", "crm", "appels", "relances", "progresser", "tableauDeBord", "ecosysteme"];

describe("sidebar", () => {
  it.each([
    { compte: "solo", equipe: false, operateur: false, attendu: [...PRINCIPALES, "reglages"] },
    { compte: "team", equipe: true, operateur: false, attendu: [...PRINCIPALES, "equipe", "reglages"] },
    { compte: "operator", equipe: false, operateur: true, attendu: [...PRINCIPALES, "reglages", "admin"] },
  ])("shows the sections of a $compte account", async ({ equipe, operateur, attendu }) => {
    membreEquipe.value = equipe;
    roleAdministrateur.value = operateur;
    await afficher();
    expect(sections()).toEqual(attendu);
    // Settings and admin sit below the main sections, with the account line and the version.
    expect($(".kv-barre-pied")!.querySelectorAll(".kv-section").length).toBe(operateur ? 2 : 1);
    expect($("#version")!.textContent).toBe(__KV_VERSION__);
  });

  it.each<[Ecran, string | null, string[]]>([
    ["aujourdhui", null, ["aujourdhui"]],
    ["ecosysteme", "cycle", ["ecosysteme"]],
    ["analyse", "ap_1", ["appels"]],
    ["agenda", null, ["planning"]],
    ["reglages", "audio", ["reglages"]],
    ["nouvelAppel", null, []],
  ])("highlights the section of %s/%s", async (ecran, id, attendu) => {
    await afficher();
    await act(() => aller(ecran, id));
    expect(surlignees()).toEqual(attendu);
  });

  it("gives every section its help text as tooltip and accessible description, in the interface language", async () => {
    langue.value = "en";
    await afficher();
    const appels = $("[data-section=appels]")!;
    expect(appels.textContent).toContain("Calls");
    expect(appels.title).toContain("All your calls, with their score");
    expect(appels.title).toContain("Shortcut: Ctrl+4");
    expect(document.getElementById(appels.getAttribute("aria-describedby")!)!.textContent).toBe(
      "All your calls, with their score",
    );
  });

  it.each([
    { depuis: "aujourdhui", touche: "ArrowDown", vers: "planning" },
    { depuis: "aujourdhui", touche: "ArrowUp", vers: "reglages" },
    { depuis: "reglages", touche: "ArrowDown", vers: "aujourdhui" },
    { depuis: "crm", touche: "End", vers: "reglages" },
    { depuis: "crm", touche: "Home", vers: "aujourdhui" },
  ])("moves the focus from $depuis with $touche to $vers", async ({ depuis, touche, vers }) => {
    await afficher();
    $(`[data-section=${depuis}]`)!.focus();
    $(`[data-section=${depuis}]`)!.dispatchEvent(new KeyboardEvent("keydown", { key: touche, bubbles: true }));
    expect((document.activeElement as HTMLElement).dataset.section).toBe(vers);
    expect(ecranCourant.value).toBe("aujourdhui");
  });

  it("navigates on a click and comes back with the back button", async () => {
    await afficher();
    expect($("#retour")).toBeNull();
    await act(() => $("[data-section=crm]")!.click());
    expect(ecranCourant.value).toBe("crm");
    expect(surlignees()).toEqual(["crm"]);
    await act(() => $("#retour")!.click());
    expect(ecranCourant.value).toBe("aujourdhui");
    expect($("#retour")).toBeNull();
  });

  it.each([
    { cas: "demonstration", mode: "demo" as const, email: null, id: "#compte-demo", texte: "Démonstration — quitter" },
    { cas: "signed in", mode: "compte" as const, email: "lea@exemple.fr", id: "#compte", texte: "lea@exemple.fr" },
    { cas: "no account", mode: "local" as const, email: null, id: "#se-connecter", texte: "Se connecter" },
  ])("shows the account line: $cas", async ({ mode, email, id, texte }) => {
    espace.value = { mode, compteId: null, libelle: null };
    if (email)
      backend().session.value = {
        accessToken: "a",
        refreshToken: "r",
        expireLe: 0,
        utilisateur: { id: "u_12345678", email, fournisseur: "email", metadonnees: {}, facteurs: [] },
      };
    await afficher();
    expect($(".kv-barre-pied .kv-compte")!.id).toBe(id.slice(1));
    expect($(id)!.textContent).toContain(texte);
    expect(!!$("#bandeau-demo")).toBe(mode === "demo");
  });

  it("leaves the demonstration in one click, from the line or the banner", async () => {
    espace.value = { mode: "demo", compteId: null, libelle: null };
    await afficher();
    await act(async () => $("#compte-demo")!.click());
    await act(async () => $("#bandeau-demo button")!.click());
    expect(quitterDemo).toHaveBeenCalledTimes(2);
    // A failure is said, and the demonstration stays.
    quitterDemo.mockRejectedValueOnce(new Error("disque plein"));
    await act(async () => $("#compte-demo")!.click());
    expect($("#alerte-etat")!.textContent).toBe("La démonstration n'a pas pu être quittée. Réessayez.");
    expect($("#bandeau-demo")).not.toBeNull();
  });
});

describe("content area", () => {
  it("says plainly that a screen is not in this version, with its name, in both languages", async () => {
    await afficher();
    await act(() => aller("relances"));
    expect($("#pas-encore h1")!.textContent).toBe("Relances");
    expect($("#pas-encore")!.textContent).toContain("Pas encore dans cette version");
    await act(() => {
      langue.value = "en";
    });
    expect($("#pas-encore")!.textContent).toContain("Not in this version yet");
    await act(() => aller("galerie"));
    expect($("#pas-encore h1")!.textContent).toBe("Recordings");
  });

  it("shows the admin console's page for the admin screen", async () => {
    await afficher();
    await act(() => aller("admin"));
    expect($(".admin h2")!.textContent).toBe("Accès réservé");
  });

  it("shows the state's alert until it is dismissed", async () => {
    alerteEtat.value = "Le document a été mis de côté.";
    await afficher();
    expect($("#alerte-etat")!.textContent).toBe("Le document a été mis de côté.");
    await act(() => $(".kv-alerte-etat button")!.click());
    expect($("#alerte-etat")).toBeNull();
    expect(alerteEtat.value).toBeNull();
  });

  it("shows progress only when the space's data takes more than a second", async () => {
    vi.useFakeTimers();
    try {
      statutEtat.value = "chargement";
      await afficher();
      await act(() => {
        vi.advanceTimersByTime(900);
      });
      expect($("#chargement-etat")).toBeNull();
      await act(() => {
        vi.advanceTimersByTime(200);
      });
      expect($("#chargement-etat")!.textContent).toBe("Chargement de vos données…");
      await act(() => {
        statutEtat.value = "pret";
      });
      expect($("#chargement-etat")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("follows the compact switch", async () => {
    await afficher();
    expect($("#application")!.classList.contains("compact")).toBe(false);
    await act(() => {
      compact.value = true;
    });
    expect($("#application")!.classList.contains("compact")).toBe(true);
  });
});

describe("Ctrl+digit", () => {
  it.each([
    { appel: false, touche: "Digit2", attendu: "planning" },
    { appel: true, touche: "Digit2", attendu: "aujourdhui" },
    { appel: true, touche: "Digit5", attendu: "relances" },
  ])("during a call: $appel, $touche shows $attendu", ({ appel, touche, attendu }) => {
    definirAppelEnCours(() => appel);
    const arreter = ecouterRaccourcis(window);
    try {
      window.dispatchEvent(new KeyboardEvent("keydown", { code: touche, key: touche.slice(5), ctrlKey: true }));
      expect(ecranCourant.value).toBe(attendu);
      expect(idCourant.value).toBeNull();
    } finally {
      arreter();
      definirAppelEnCours(() => false);
    }
  });
});
