import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Ecouteurs } from "../../audio";
import { ClientBackend } from "../../backend/client";
import { CoffreMemoire } from "../../backend/session";
import { espace, etat, etatVide } from "../../etat";
import { langue } from "../../i18n";

const appels: { nom: string; args: Record<string, unknown> }[] = [];
const reponses = new Map<string, (args: Record<string, unknown>) => unknown>();

vi.mock("../../hote", async (original) => {
  const vrai = await original<typeof import("../../hote")>();
  const appeler = vi.fn(async (nom: string, args: Record<string, unknown> = {}) => {
    appels.push({ nom, args });
    const r = reponses.get(nom);
    return r ? r(args) : null;
  });
  return { ...vrai, hoteDisponible: () => true, invoke: appeler, service: appeler };
});

// The host's capture, faked: the meters move and the packets carry the levels.
vi.mock("../../audio", async (original) => {
  const vrai = await original<typeof import("../../audio")>();
  return {
    ...vrai,
    demarrerAudio: vi.fn(async (canaux: number, e: Ecouteurs) => {
      vrai.niveaux.value = { vous: 0.5, prospect: canaux === 2 ? 0.25 : 0 };
      e.paquet({ canal: 0, niveau: 0.5, pcm: new ArrayBuffer(0) });
      if (canaux === 2) e.paquet({ canal: 1, niveau: 0, pcm: new ArrayBuffer(0) });
      return { arreter: async () => void (vrai.niveaux.value = { vous: 0, prospect: 0 }) };
    }),
  };
});

const { EcranReglages } = await import("./index");
const { OngletCompte } = await import("./Onglets");
const { idCourant, remplacer } = await import("../../navigation");
const { parametresEssai, etatEssai } = await import("../../reglages");
const maj = await import("../../maj");

parametresEssai.dureeMs = 300;
parametresEssai.pasMs = 50;

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  appels.splice(0);
  reponses.clear();
  reponses.set("audio_essai_micro", () => ({ micro: "Micro-test", sortie: "Haut-parleurs", microBloque: false }));
  reponses.set("demarrage_lire", () => false);
  etat.value = { ...etatVide(), reglages: { langue: "fr", commercial: { prenom: "Léa" } } };
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

const $ = <T extends Element = HTMLElement>(s: string) => racine.querySelector(s) as T | null;
const texte = (s: string) => $(s)?.textContent ?? "";
const attendre = (ms = 0) => act(() => new Promise<void>((ok) => setTimeout(ok, ms)));

/** The screen as the shell shows it: its id follows the navigation. */
function Ecran() {
  return <EcranReglages id={idCourant.value} />;
}

async function montrer(id: string | null) {
  await act(() => {
    remplacer("reglages", id);
    render(<Ecran />, racine);
  });
  await attendre();
}

describe("settings tabs", () => {
  it.each([
    [null, "general"],
    ["audio", "audio"],
    ["inconnu", "general"],
    ["a-propos", "a-propos"],
  ])("id %s shows the tab %s", async (id, onglet) => {
    await montrer(id);
    expect($("[role=tabpanel]")?.getAttribute("data-onglet")).toBe(onglet);
    expect($('[role=tab][aria-selected="true"]')?.id).toBe(`reglages-onglet-${onglet}`);
  });

  it("moves between tabs with the arrow keys, Home and End", async () => {
    await montrer("general");
    const touche = (key: string) =>
      act(
        () =>
          void $('[role=tab][aria-selected="true"]')!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })),
      );
    await touche("ArrowDown");
    expect(idCourant.value).toBe("audio");
    await touche("End");
    expect(idCourant.value).toBe("a-propos");
    await touche("ArrowRight");
    expect(idCourant.value).toBe("general");
    await touche("ArrowLeft");
    expect(idCourant.value).toBe("a-propos");
    expect($("[role=tabpanel]")?.getAttribute("data-onglet")).toBe("a-propos");
  });
});

describe("general", () => {
  it("switches the whole interface to English and tells the host", async () => {
    await montrer("general");
    expect(texte("h1")).toBe("Réglages");
    await act(() => {
      const s = $<HTMLSelectElement>("#langue")!;
      s.value = "en";
      s.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(langue.value).toBe("en");
    expect(texte("h1")).toBe("Settings");
    expect([...racine.querySelectorAll("[role=tab]")].map((e) => e.textContent)).toEqual([
      "General",
      "Audio",
      "Windows",
      "Account",
      "Data",
      "About",
    ]);
    expect(appels).toContainEqual({ nom: "langue_definir", args: { langue: "en" } });
  });

  it("keeps background mode in the settings, other settings untouched", async () => {
    await montrer("general");
    expect($<HTMLInputElement>("#arriere-plan")!.checked).toBe(true);
    await act(() => $<HTMLInputElement>("#arriere-plan")!.click());
    expect(etat.value.reglages).toMatchObject({ arrierePlan: false, commercial: { prenom: "Léa" } });
    expect($<HTMLInputElement>("#arriere-plan")!.checked).toBe(false);
  });
});

describe("audio", () => {
  it("stores the source choice and shows one meter for the microphone alone", async () => {
    await montrer("audio");
    expect(racine.querySelectorAll("[role=meter]").length).toBe(2);
    await act(() => $<HTMLInputElement>('input[value="micro"]')!.click());
    expect(etat.value.reglages.audio).toEqual({ source: "micro" });
    expect(etat.value.reglages.commercial).toEqual({ prenom: "Léa" });
    expect(racine.querySelectorAll("[role=meter]").length).toBe(1);
    await act(() => $<HTMLInputElement>('input[value="micro+onglet"]')!.click());
    expect(etat.value.reglages.audio).toEqual({ source: "micro+onglet" });
  });

  it("runs the check with progress and live meters, then gives each source its verdict", async () => {
    await montrer("audio");
    await act(() => $("#essai-lancer")!.click());
    await attendre(60);
    expect($("#essai-progression")?.querySelector("progress")).not.toBeNull();
    expect($("#essai-lancer")).toBeNull();
    expect([...racine.querySelectorAll("[role=meter]")].map((m) => m.getAttribute("aria-valuenow"))).toEqual(["50", "25"]);
    await act(() => new Promise<void>((ok) => etatEssai.subscribe((e) => !e.enCours && e.resultat && ok())));
    await attendre();
    const lignes = [...racine.querySelectorAll("[data-verdict]")].map((l) => [
      l.getAttribute("data-source"),
      l.getAttribute("data-verdict"),
    ]);
    expect(lignes).toEqual([
      ["micro", "ok"],
      ["ordinateur", "silencieux"],
    ]);
    expect(texte("#essai-resultat")).toContain("Votre voix est bien captée.");
    expect(texte("#essai-resultat")).toContain("lancez une vidéo ou un son");
    expect(texte("#essai-lancer")).toBe("Vérifier à nouveau");
  });

  it("says what to do when the microphone is blocked, with the settings button", async () => {
    reponses.set("audio_essai_micro", () => ({ micro: "Micro-test", sortie: "Haut-parleurs", microBloque: true }));
    await montrer("audio");
    await act(() => $("#essai-lancer")!.click());
    await attendre(20);
    expect(texte("[data-source=micro]")).toContain("Bloqué");
    expect(texte("[data-source=micro]")).toContain("refuse l'accès au micro");
    await act(() => ($("[data-source=micro] button") as HTMLButtonElement).click());
    expect(appels).toContainEqual({ nom: "parametres_windows_ouvrir", args: { page: "micro" } });
  });
});

describe("windows", () => {
  it("stores the discreet choice, applies it to the prompter and says what Linux cannot do", async () => {
    await montrer("fenetres");
    expect($<HTMLInputElement>("#discret")!.checked).toBe(true);
    expect(texte("#avis-capture")).toContain("ne peut pas empêcher les autres programmes");
    await act(() => $<HTMLInputElement>("#discret")!.click());
    expect(etat.value.reglages.discret).toBe(false);
    expect(appels).toContainEqual({ nom: "souffleur_discret", args: { discret: false } });
  });
});

describe("data", () => {
  it("shows the data folder and the active space, opens the folder and reports a refusal", async () => {
    reponses.set("dossier_donnees_chemin", () => "/home/lea/.config/io.kestrava.windows");
    espace.value = { mode: "demo", compteId: null, libelle: null };
    await montrer("donnees");
    expect(texte("#dossier-donnees")).toBe("/home/lea/.config/io.kestrava.windows");
    expect(texte("#espace-actif")).toBe("Démonstration");
    await act(() => $("#ouvrir-dossier")!.click());
    expect(appels.at(-1)?.nom).toBe("dossier_donnees_ouvrir");
    expect($("[role=alert]")).toBeNull();
    reponses.set("dossier_donnees_ouvrir", () => {
      throw new Error("Aucun programme n'ouvre les dossiers.");
    });
    await act(() => $("#ouvrir-dossier")!.click());
    await attendre();
    expect(texte("[role=alert]")).toBe("Aucun programme n'ouvre les dossiers.");
    espace.value = { mode: "local", compteId: null, libelle: null };
  });
});

describe("account", () => {
  const client = (url: string) =>
    new ClientBackend({
      config: () => ({ url, cleAnonyme: url ? "a.b.c" : "" }),
      coffre: new CoffreMemoire(),
      fetch: vi.fn(),
    });

  it.each([
    ["offline", "", false, "hors ligne"],
    ["signed out", "https://projet.exemple.co", false, "pas connecté"],
    ["signed in", "https://projet.exemple.co", true, "Connecté : lea@exemple.fr"],
  ])("%s", async (_, url, connecte, attendu) => {
    const c = client(url);
    if (connecte)
      c.session.value = {
        accessToken: "a",
        refreshToken: "r",
        expireLe: Date.now() + 3600000,
        utilisateur: { id: "u-1", email: "lea@exemple.fr", fournisseur: "email", metadonnees: {}, facteurs: [] },
      };
    await act(() => render(<OngletCompte client={c} />, racine));
    expect(racine.textContent).toContain(attendu);
    expect(!!$("#deconnexion")).toBe(connecte);
  });
});

describe("about and updates", () => {
  afterEach(() => {
    maj.etatMaj.value = "inconnu";
    maj.versionDisponible.value = null;
    maj.echecMaj.value = null;
  });

  it("shows the version and the launch options", async () => {
    reponses.set("lancement_options", () => ({ demo: true, oubliSecondes: [30, 60, 900] }));
    await montrer("a-propos");
    await attendre();
    expect(texte("#version-reglages")).toBe(__KV_VERSION__);
    expect([texte("#demo"), texte("#oubli")]).toEqual(["oui", "30, 60, 900"]);
  });

  it("checks now with progress, then tells an update waits for quitting", async () => {
    let finir!: () => void;
    reponses.set("maj_verifier", () => ({ disponible: true, version: "0.7.0", installable: true }));
    reponses.set("maj_telecharger", () => new Promise<void>((ok) => (finir = ok)));
    await montrer("a-propos");
    expect(texte("#maj-etat")).toBe(" Pas encore vérifié depuis le lancement.");
    await act(() => $("#maj-verifier")!.click());
    await attendre();
    expect($<HTMLButtonElement>("#maj-verifier")!.disabled).toBe(true);
    expect(texte("#maj-etat")).toContain("Version 0.7.0 trouvée, téléchargement…");
    await act(() => finir());
    await attendre();
    expect(texte("#maj-etat")).toContain(
      "La version 0.7.0 est téléchargée. Elle s'installera quand vous quitterez Kestrava.",
    );
    expect($<HTMLButtonElement>("#maj-verifier")!.disabled).toBe(false);
  });

  it.each([
    ["a-jour", null, "Kestrava est à jour."],
    ["non-installable", null, "La version 0.7.0 existe mais ne peut pas s'installer ici. Droits insuffisants."],
    ["inconnu", "Réseau injoignable", "La recherche a échoué : Réseau injoignable"],
  ] as const)("state %s", async (e, echec, attendu) => {
    maj.etatMaj.value = e;
    maj.versionDisponible.value = "0.7.0";
    maj.raisonNonInstallable.value = "Droits insuffisants.";
    maj.echecMaj.value = echec;
    await montrer("a-propos");
    expect(texte("#maj-etat").trim()).toBe(attendu);
  });
});
