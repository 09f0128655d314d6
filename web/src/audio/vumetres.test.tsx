import { render } from "preact";
import { describe, expect, it } from "vitest";
import { niveaux } from "./index";
import { Vumetres } from "./Vumetres";

describe("Vumetres", () => {
  it("shows one meter per source, following the levels", () => {
    const racine = document.createElement("div");
    niveaux.value = { vous: 0.5, prospect: 1 };
    render(<Vumetres sources={2} />, racine);
    const m = [...racine.querySelectorAll('[role="meter"]')];
    expect(m.map((e) => [e.getAttribute("aria-label"), e.getAttribute("aria-valuenow")])).toEqual([
      ["Vous", "50"],
      ["Prospect", "100"],
    ]);
    render(<Vumetres sources={1} />, racine);
    expect(racine.querySelectorAll('[role="meter"]').length).toBe(1);
    niveaux.value = { vous: 0, prospect: 0 };
  });
});
