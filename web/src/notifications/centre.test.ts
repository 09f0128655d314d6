import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CentreNotifications, type DependancesCentre } from "./centre";
import type { ModeleCartes } from "./modele";

function carte(id: string) {
  return { id, titre: `Carte ${id}` };
}

describe("notification centre", () => {
  let modele: ModeleCartes;
  let discret: boolean;
  let d: DependancesCentre & { ouvrir: ReturnType<typeof vi.fn>; envoyer: ReturnType<typeof vi.fn> };
  let centre: CentreNotifications;

  beforeEach(() => {
    vi.useFakeTimers();
    modele = { elements: [] };
    discret = true;
    d = { ouvrir: vi.fn(async () => null), envoyer: vi.fn(async () => null), maintenant: () => Date.now() };
    centre = new CentreNotifications(
      () => modele,
      () => discret,
      d,
    );
  });
  afterEach(() => vi.useRealTimers());

  it("opens the panel with the first card only, then sends the model", async () => {
    centre.changer();
    await vi.runAllTimersAsync();
    expect(d.ouvrir).not.toHaveBeenCalled();
    expect(d.envoyer).not.toHaveBeenCalled();
    modele = { elements: [carte("a")] };
    vi.advanceTimersByTime(300);
    centre.changer();
    await vi.runAllTimersAsync();
    expect(d.ouvrir).toHaveBeenCalledWith(true);
    expect(d.envoyer).toHaveBeenLastCalledWith({ elements: [carte("a")] });
  });

  it("publishes at most every 250 ms, the latest model at the end of the interval", async () => {
    modele = { elements: [carte("a")] };
    centre.changer();
    await vi.advanceTimersByTimeAsync(0);
    expect(d.envoyer).toHaveBeenCalledTimes(1);
    modele = { elements: [carte("b")] };
    centre.changer();
    modele = { elements: [carte("c")] };
    centre.changer();
    await vi.advanceTimersByTimeAsync(200);
    expect(d.envoyer).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(60);
    expect(d.envoyer).toHaveBeenCalledTimes(2);
    expect(d.envoyer).toHaveBeenLastCalledWith({ elements: [carte("c")] });
  });

  it("reopens when the discreet setting changed, gives up on failure, resends on ready", async () => {
    modele = { elements: [carte("a")] };
    centre.changer();
    await vi.advanceTimersByTimeAsync(300);
    discret = false;
    d.ouvrir.mockRejectedValueOnce("Les notifications ne s'ouvrent pas : x");
    centre.changer();
    await vi.advanceTimersByTimeAsync(300);
    expect(d.ouvrir).toHaveBeenCalledTimes(2);
    expect(d.envoyer).toHaveBeenCalledTimes(1);
    centre.changer();
    await vi.advanceTimersByTimeAsync(300);
    expect(d.ouvrir).toHaveBeenLastCalledWith(false);
    expect(d.envoyer).toHaveBeenCalledTimes(2);
    centre.pret();
    expect(d.envoyer).toHaveBeenCalledTimes(3);
  });

  it("recomputes every 15 seconds", async () => {
    modele = { elements: [carte("a")] };
    const arreter = centre.demarrer();
    await vi.advanceTimersByTimeAsync(30_100);
    expect(d.envoyer).toHaveBeenCalledTimes(2);
    arreter();
  });
});
