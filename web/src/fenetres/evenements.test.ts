import { describe, expect, it, vi } from "vitest";
import { ecouterDepuis } from ".";
import { ecouterActionsSouffleur } from "../souffleur/controle";

function recevoir(nom: string, charge: unknown, source: string) {
  window.__KV_EVENEMENT!(nom, JSON.stringify(charge), source);
}

describe("events between windows", () => {
  it("takes an event only from the window it expects", () => {
    const f = vi.fn();
    const arreter = ecouterDepuis("arriere-plan:menu", "", f);
    recevoir("arriere-plan:menu", "quitter", "souffleur");
    recevoir("arriere-plan:menu", "quitter", "notifications");
    expect(f).not.toHaveBeenCalled();
    recevoir("arriere-plan:menu", "quitter", "");
    expect(f).toHaveBeenCalledWith("quitter");
    arreter();
  });

  it("passes on the prompter's actions from the prompter only, as objects with a type", () => {
    const f = vi.fn();
    const arreter = ecouterActionsSouffleur(f);
    recevoir("souffleur:action", { type: "aide" }, "notifications");
    recevoir("souffleur:action", "pret", "souffleur");
    recevoir("souffleur:action", { type: "aide" }, "souffleur");
    expect(f.mock.calls).toEqual([[{ type: "aide" }]]);
    arreter();
  });
});
