import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { etat, etatVide, statutEtat } from "../../etat/store";
import { langue } from "../../i18n";
import { reinitialiser } from "../../navigation";
import { EcranProfils } from "./index";

const ENTREPRISE = {
  nom: "Relevo",
  site: "https://relevo.fr",
  secteur: "Maintenance",
  benefices: ["6 heures gagnées"],
  offre: { nom: "Relevo Planning", prix: "39 €" },
  relances: { actives: true },
};

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  statutEtat.value = "pret";
  etat.value = {
    ...etatVide(),
    entreprise: structuredClone(ENTREPRISE),
    profilsClients: [{ id: "pc_cvc", nom: "PME de maintenance CVC", douleurs: ["Urgences"], role: "Directeur" }],
  };
  reinitialiser("profils");
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

const $ = <T extends Element = HTMLElement>(s: string) => racine.querySelector(s) as unknown as T;
const afficher = (id: string | null) => act(() => render(<EcranProfils id={id} />, racine));
async function saisir(s: string, v: string) {
  await act(() => {
    const e = $<HTMLInputElement>(s);
    e.value = v;
    e.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const soumettre = () =>
  act(() => {
    $("form").dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
  });

describe("company sheet", () => {
  it("saves the fields and the lists typed one per line, keeping what the sheet does not show", async () => {
    await afficher(null);
    expect($<HTMLInputElement>('[data-champ="nom"]').value).toBe("Relevo");
    expect($<HTMLTextAreaElement>('[data-champ="benefices"]').value).toBe("6 heures gagnées");
    await saisir('[data-champ="site"]', "www.relevo.com");
    await saisir('[data-champ="concurrents"]', " Planifix \n\nTableur maison\nplanifix\n");
    await saisir('[data-champ="differenciant"]', "Replanification en une minute");
    // Another computer renames the sector while the form is open: the form's older copy does not win.
    etat.value = { ...etat.value, entreprise: { ...etat.value.entreprise, secteur: "Maintenance CVC" } };
    await soumettre();
    expect(etat.value.entreprise.secteur).toBe("Maintenance CVC");
    const e = etat.value.entreprise;
    expect(e.site).toBe("https://www.relevo.com");
    expect(e.concurrents).toEqual(["Planifix", "Tableur maison"]);
    expect(e.differenciant).toBe("Replanification en une minute");
    expect(e.offre).toEqual(ENTREPRISE.offre);
    expect(e.relances).toEqual({ actives: true });
    expect($('[role="status"]').textContent).toBe("Enregistré.");
  });

  it.each([
    ["nom", "  ", "fr", "Donnez le nom de votre entreprise."],
    ["site", "pas un site", "fr", "Cette adresse de site n'est pas valide"],
    ["site", "ftp://relevo.fr", "en", "This website address is not valid"],
    ["concurrents", Array.from({ length: 31 }, (_, i) => `Concurrent ${i}`).join("\n"), "fr", "30 entrées au plus"],
  ])("refuses %s %j with its message (%s) and changes nothing", async (champ, valeur, l, message) => {
    langue.value = l as "fr" | "en";
    await afficher(null);
    const avant = etat.value;
    await saisir(`[data-champ="${champ}"]`, valeur);
    await soumettre();
    expect(etat.value).toBe(avant);
    expect($(`#entreprise-${champ}-erreur`).textContent).toContain(message);
    expect($(`[data-champ="${champ}"]`).getAttribute("aria-invalid")).toBe("true");
    expect($('[role="alert"]')).not.toBeNull();
  });
});

describe("offer", () => {
  it("saves the offer and refuses one without a name", async () => {
    await afficher("offre");
    expect($<HTMLInputElement>('[data-champ="prix"]').value).toBe("39 €");
    await saisir('[data-champ="cycleVente"]', "3 à 6 semaines");
    await soumettre();
    // only what the user changed is written
    expect(etat.value.entreprise.offre).toEqual({ nom: "Relevo Planning", prix: "39 €", cycleVente: "3 à 6 semaines" });
    await saisir('[data-champ="nom"]', "");
    await soumettre();
    expect((etat.value.entreprise.offre as { nom: string }).nom).toBe("Relevo Planning");
    expect(racine.textContent).toContain("Donnez un nom à votre offre.");
  });
});

describe("customer profiles", () => {
  it("creates, edits and deletes a profile; a blank or repeated name is refused", async () => {
    await afficher("clients");
    expect($('[data-profil="pc_cvc"]').textContent).toContain("PME de maintenance CVC");

    await act(() => $('[data-action="nouveau"]').click());
    expect(document.activeElement).toBe($('[data-champ="nom"]'));
    await saisir('[data-champ="nom"]', "pme de maintenance cvc");
    await soumettre();
    expect(racine.textContent).toContain("Un profil client porte déjà ce nom.");
    expect(etat.value.profilsClients).toHaveLength(1);

    await saisir('[data-champ="nom"]', "Syndic de copropriété");
    await saisir('[data-champ="douleurs"]', "Plaintes des résidents\nDevis lents");
    await soumettre();
    const cree = etat.value.profilsClients[1];
    expect(cree.id).toMatch(/^pc_[a-z0-9]{8}$/);
    expect(cree).toMatchObject({ nom: "Syndic de copropriété", douleurs: ["Plaintes des résidents", "Devis lents"] });
    expect($("form")).toBeNull();

    await act(() => $('[data-profil="pc_cvc"] [data-action="modifier"]').click());
    expect($<HTMLTextAreaElement>('[data-champ="douleurs"]').value).toBe("Urgences");
    await saisir('[data-champ="objectifs"]', "Moins d'oublis");
    await soumettre();
    expect(etat.value.profilsClients[0]).toMatchObject({ id: "pc_cvc", objectifs: ["Moins d'oublis"], role: "Directeur" });

    await act(() => $('[data-profil="pc_cvc"] [data-action="supprimer"]').click());
    expect(etat.value.profilsClients).toHaveLength(2);
    expect(document.activeElement).toBe($('[data-profil="pc_cvc"] [data-action="confirmer"]'));
    await act(() => $('[data-profil="pc_cvc"] [data-action="confirmer"]').click());
    expect(etat.value.profilsClients.map((p) => p.nom)).toEqual(["Syndic de copropriété"]);
  });

  it("says what to do when there is no profile yet", async () => {
    etat.value = { ...etat.value, profilsClients: [] };
    langue.value = "en";
    await afficher("clients");
    expect($(".kv-vide").textContent).toContain("No customer profile yet");
  });
});
