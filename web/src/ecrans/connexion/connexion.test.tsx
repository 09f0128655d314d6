import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ClientBackend } from "../../backend/client";
import { CoffreMemoire } from "../../backend/session";
import { langue } from "../../i18n";
import { BlocCompte } from "./BlocCompte";
import { Connexion } from "./Connexion";

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

function reponse(statut: number, corps: unknown) {
  return new Response(JSON.stringify(corps), { status: statut, headers: { "Content-Type": "application/json" } });
}

function client(fetch: typeof globalThis.fetch, url = "https://projet.exemple.co") {
  return new ClientBackend({ config: () => ({ url, cleAnonyme: url ? "a.b.c" : "" }), coffre: new CoffreMemoire(), fetch });
}

const $ = (s: string) => racine.querySelector(s) as HTMLInputElement;

async function saisir(selecteur: string, valeur: string) {
  await act(() => {
    const e = $(selecteur);
    e.value = valeur;
    e.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function soumettre() {
  await act(async () => {
    racine.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    await new Promise((ok) => setTimeout(ok, 0));
  });
}

describe("sign-in screen", () => {
  it("offers only the demonstration when no backend is configured", async () => {
    const demo = vi.fn();
    await act(() => render(<Connexion client={client(vi.fn(), "")} surDemonstration={demo} />, racine));
    expect(racine.querySelector("form")).toBeNull();
    await act(() => $("#demo").click());
    expect(demo).toHaveBeenCalledOnce();
  });

  it("shows a failed sign-in in the current language", async () => {
    const f = vi.fn(async () => reponse(400, { error_code: "invalid_credentials", msg: "Invalid login credentials" }));
    await act(() => render(<Connexion client={client(f)} />, racine));
    await saisir("#email", "lea@exemple.fr");
    await saisir("#mot-de-passe", "faux");
    await soumettre();
    expect($(".erreur").textContent).toBe("Email ou mot de passe incorrect.");
    await act(() => {
      langue.value = "en";
    });
    expect($(".erreur").textContent).toBe("Wrong email or password.");
    expect($("#se-connecter").textContent).toBe("Sign in");
  });

  it("signs in, and refuses a code that is not six digits before any request", async () => {
    const session = {
      access_token: "x.eyJhYWwiOiJhYWwxIn0.y",
      refresh_token: "r",
      expires_in: 3600,
      user: { id: "utilisateur-1", email: "lea@exemple.fr", factors: [{ id: "f1", status: "verified" }] },
    };
    const f = vi.fn(async () => reponse(200, session));
    const connecte = vi.fn();
    const c = client(f);
    await act(() => render(<Connexion client={c} surConnecte={connecte} />, racine));
    await saisir("#email", "lea@exemple.fr");
    await saisir("#mot-de-passe", "motdepasse-solide");
    await soumettre();
    // The account has a second factor: the code comes first.
    expect(connecte).not.toHaveBeenCalled();
    expect($("#code")).not.toBeNull();
    await saisir("#code", "12345");
    await soumettre();
    expect($(".erreur").textContent).toBe("Tapez les 6 chiffres affichés par votre app d'authentification.");
    expect(f).toHaveBeenCalledTimes(1);
  });

  it("keeps what was typed from one step to the next", async () => {
    const f = vi.fn(async () => reponse(200, {}));
    await act(() => render(<Connexion client={client(f)} />, racine));
    await saisir("#email", "Lea@Exemple.fr");
    await act(() => (racine.querySelector(".liens .lien") as HTMLButtonElement).click());
    expect($("#email").value).toBe("Lea@Exemple.fr");
    await soumettre();
    // The recovery request hashes its proof key first: wait for the notice rather than one turn.
    await vi.waitFor(() => expect($(".info")?.textContent).toContain("Si un compte existe pour lea@exemple.fr,"));
    await act(() => (racine.querySelector("main > .lien") as HTMLButtonElement).click());
    expect($("#email").value).toBe("Lea@Exemple.fr");
    expect(racine.querySelector(".info")).toBeNull();
  });

  it("asks for matching new passwords after a recovery link", async () => {
    await act(() =>
      render(<Connexion client={client(vi.fn())} lien={{ genre: "recuperation", codeRequis: false }} />, racine),
    );
    await saisir("#mot-de-passe", "un-nouveau-mdp");
    await saisir("#confirmation", "un-autre-mdp");
    await soumettre();
    expect($(".erreur").textContent).toBe("Les deux mots de passe ne correspondent pas.");
  });
});

describe("account line", () => {
  it("signs out at once", async () => {
    const f = vi.fn(async () => new Response(null, { status: 204 }));
    const c = client(f);
    c.session.value = {
      accessToken: "a",
      refreshToken: "r",
      expireLe: Date.now() + 3600000,
      utilisateur: { id: "utilisateur-1", email: "lea@exemple.fr", fournisseur: "email", metadonnees: {}, facteurs: [] },
    };
    await act(() => render(<BlocCompte client={c} />, racine));
    expect(racine.textContent).toContain("Connecté : lea@exemple.fr");
    await act(async () => {
      $("#deconnexion").click();
      await new Promise((ok) => setTimeout(ok, 0));
    });
    expect(c.session.value).toBeNull();
    expect(racine.textContent).toContain("Mode démonstration");
  });
});
