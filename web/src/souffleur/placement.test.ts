import { describe, expect, it } from "vitest";
import { gaucheRecentree, placeEnDessous } from "./placement";

describe("prompter geometry", () => {
  it("keeps the centre when the content narrows or widens", () => {
    expect(gaucheRecentree(1016, 560, 480)).toBe(1056);
    expect(gaucheRecentree(1056, 480, 560)).toBe(1016);
    expect(gaucheRecentree(100, 560, 560)).toBe(100);
  });

  it("measures the room below down to the work area, else the monitor", () => {
    const m = { position: { y: 0 }, taille: { hauteur: 1000 } };
    expect(placeEnDessous(24, { ...m, travail: { y: 0, hauteur: 960 } })).toBe(936);
    expect(placeEnDessous(24, { ...m, travail: null })).toBe(976);
    expect(placeEnDessous(24.4, { ...m, travail: { y: 0, hauteur: 0 } })).toBe(976);
  });
});
