import { signal } from "@preact/signals";
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { langue } from "../i18n";
import { IndicateurSynchro } from "./Indicateur";
import type { RefusVu } from "./modele";
import { PanneauSynchro } from "./Panneau";
import type { StatutSynchro } from "./service";

const BASE: StatutSynchro = {
  etat: "aJour",
  message: null,
  progression: null,
  derniereReussite: "2026-03-02T10:00:00.000Z",
  enAttente: 0,
  decision: null,
  suppressionReservee: false,
};

let hote: HTMLElement;
function monter(vnode: preact.ComponentChild) {
  hote = document.createElement("div");
  document.body.append(hote);
  act(() => render(vnode, hote));
}
afterEach(() => {
  act(() => render(null, hote));
  hote.remove();
  langue.value = "fr";
});

describe("sync indicator", () => {
  it.each([
    [{ etat: "aJour" }, "fr", "À jour"],
    [{ etat: "enCours", enAttente: 3 }, "fr", "Synchronisation…3 en attente"],
    [{ etat: "enCours", enAttente: 1 }, "en", "Syncing…1 waiting"],
    [{ etat: "premierChargement", progression: 120 }, "fr", "Récupération de vos appels… (120)"],
    [
      { etat: "horsLigne", message: "Pas de connexion. Vérifiez votre accès à internet." },
      "en",
      "OfflineNo connection. Check your internet access.",
    ],
    [{ etat: "erreur", message: "Accès refusé." }, "fr", "Erreur de synchronisationAccès refusé."],
  ] as const)("%o in %s reads %s", (s, l, texte) => {
    langue.value = l;
    monter(<IndicateurSynchro statut={signal({ ...BASE, ...s })} />);
    expect(hote.textContent).toBe(texte);
    expect(hote.querySelector("button")!.dataset.etat).toBe(s.etat);
  });

  it("follows the status and the language as they change", () => {
    const statut = signal<StatutSynchro>(BASE);
    monter(<IndicateurSynchro statut={statut} />);
    act(() => {
      statut.value = { ...BASE, etat: "enCours", enAttente: 2 };
      langue.value = "en";
    });
    expect(hote.textContent).toBe("Syncing…2 waiting");
  });
});

describe("sync details panel", () => {
  const actions = () => ({ executerMaintenant: vi.fn(async () => {}), decider: vi.fn(async () => {}) });
  const refus: RefusVu[] = [
    { collection: "contacts", id: "ct_1", raison: "suppression_reservee", le: "2026-03-02T10:00:00.000Z" },
    { collection: "appels", id: "ap_9", raison: "quota", le: "2026-03-02T10:01:00.000Z" },
  ];

  it("lists refusals newest first with their reasons, and runs now on demand", () => {
    const a = actions();
    monter(<PanneauSynchro statut={signal({ ...BASE, suppressionReservee: true })} refus={signal(refus)} actions={a} />);
    const lignes = [...hote.querySelectorAll("li")].map((li) => li.textContent);
    expect(lignes[0]).toContain("Appel ap_9Refusé : quota");
    expect(lignes[1]).toContain("Contact ct_1Suppression réservée aux managers");
    expect(hote.textContent).toContain("Seuls les managers de l'équipe peuvent supprimer cet élément.");
    const bouton = [...hote.querySelectorAll("button")].find((b) => b.textContent === "Synchroniser maintenant")!;
    act(() => bouton.click());
    expect(a.executerMaintenant).toHaveBeenCalledTimes(1);
  });

  it("asks the first-link question with the counts and passes the answer on", () => {
    const a = actions();
    langue.value = "en";
    const decision = { contacts: 4, appels: 2, interactions: 0, profilsClients: 0, objections: 0, entreprise: 1 };
    monter(
      <PanneauSynchro statut={signal({ ...BASE, etat: "attenteDecision", decision })} refus={signal([])} actions={a} />,
    );
    expect(hote.textContent).toContain("Contacts: 4, calls: 2, interactions: 0.");
    expect(hote.textContent).toContain("No change refused.");
    const boutons = [...hote.querySelectorAll("button")];
    expect(boutons.map((b) => b.textContent)).toEqual(["Keep and merge", "Start from zero"]);
    act(() => boutons[1].click());
    expect(a.decider).toHaveBeenCalledWith("zero");
  });
});
