import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  CycleMaj,
  echecMaj,
  etatMaj,
  INTERVALLE_MS,
  PREMIERE_VERIFICATION_MS,
  verificationMaj,
  type Minuterie,
} from "./index";

function minuterieManuelle() {
  const taches: { f: () => void; ms: number }[] = [];
  const m: Minuterie = {
    plus_tard: (f, ms) => (taches.push({ f, ms }), taches.length - 1),
    annuler: () => {},
  };
  return { m, taches, suivante: () => taches.shift()! };
}

describe("update cycle", () => {
  beforeEach(() => (etatMaj.value = "inconnu"));

  it("checks after 60 s then every 6 h, downloads what it finds", async () => {
    const { m, taches, suivante } = minuterieManuelle();
    const appeler = vi.fn(async (nom: string) =>
      nom === "maj_verifier" ? { disponible: true, version: "0.7.0", installable: true } : { pret: true },
    );
    const c = new CycleMaj({ minuterie: m, appeler: appeler as never });
    c.demarrer();
    expect(taches[0].ms).toBe(PREMIERE_VERIFICATION_MS);
    suivante().f();
    await vi.waitFor(() => expect(taches.length).toBe(1));
    expect(taches[0].ms).toBe(INTERVALLE_MS);
    expect(appeler.mock.calls.map((a) => a[0])).toEqual(["maj_verifier", "maj_telecharger"]);
    expect(etatMaj.value).toBe("pret");
  });

  it("never checks during a call, and tells the host so", async () => {
    const appeler = vi.fn(async (..._a: unknown[]) => ({ disponible: false }));
    const c = new CycleMaj({ minuterie: minuterieManuelle().m, appeler: appeler as never });
    c.definirAppelEnCours(true);
    await c.verifier();
    expect(appeler.mock.calls).toEqual([["maj_appel", { enCours: true }]]);
    c.definirAppelEnCours(false);
    await c.verifier();
    expect(appeler.mock.calls.map((a) => a[0])).toEqual(["maj_appel", "maj_appel", "maj_verifier"]);
    expect(etatMaj.value).toBe("a-jour");
  });

  it("runs one check at a time and stays silent on failure", async () => {
    let liberer!: () => void;
    const appeler = vi.fn(
      () => new Promise((_, ko) => (liberer = () => ko(new Error("Vérification des mises à jour impossible")))),
    );
    const c = new CycleMaj({ minuterie: minuterieManuelle().m, appeler: appeler as never });
    const a = c.verifier();
    const b = c.verifier();
    expect(appeler).toHaveBeenCalledTimes(1);
    expect(verificationMaj.value).toBe(true);
    liberer();
    await Promise.all([a, b]);
    expect(etatMaj.value).toBe("inconnu");
    // Silent for the cycle, but the settings can say why a check asked for did not answer.
    expect([verificationMaj.value, echecMaj.value]).toEqual([false, "Vérification des mises à jour impossible"]);
    appeler.mockImplementation(async () => ({ disponible: false }));
    await c.verifier();
    expect([etatMaj.value, echecMaj.value]).toEqual(["a-jour", null]);
  });

  it("reports an installation that cannot update itself without downloading", async () => {
    const appeler = vi.fn(async () => ({
      disponible: true,
      version: "0.7.0",
      installable: false,
      raison: "géré par le système",
    }));
    const c = new CycleMaj({ minuterie: minuterieManuelle().m, appeler: appeler as never });
    await c.verifier();
    expect(appeler).toHaveBeenCalledTimes(1);
    expect(etatMaj.value).toBe("non-installable");
  });
});
