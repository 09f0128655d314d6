import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ErreurHote } from "../hote";
import { langue } from "../i18n";
import { demarrerAudio, lireMessage, niveaux, nombreDeSources } from "./index";
import { verifier, type EssaiMicro } from "./verification";

function paquet(octets: number[]): ArrayBuffer {
  return new Uint8Array(octets).buffer;
}

function installerHote(repondre: (m: any) => unknown) {
  const postMessage = vi.fn(async (m: any) => repondre(m));
  window.__KV_HOTE = { cle: "k", fenetre: "principale" };
  window.webkit = { messageHandlers: { kv: { postMessage } } };
  return postMessage;
}

// What the host does with a channel message: base64 text to window.__KV_CANAL.
function pousser(id: number, octets: number[]): boolean {
  return window.__KV_CANAL!(id, btoa(String.fromCharCode(...octets))) as unknown as boolean;
}

describe("lireMessage", () => {
  it("decodes source, level and little-endian PCM", () => {
    const m = lireMessage(paquet([1, 255, 0x34, 0x12, 0xff, 0xff]));
    expect(m && "paquet" in m).toBe(true);
    const p = (m as any).paquet;
    expect(p.canal).toBe(1);
    expect(p.niveau).toBe(1);
    expect([...new Int16Array(p.pcm)]).toEqual([0x1234, -1]);
    expect((lireMessage(paquet([0, 51])) as any).paquet.niveau).toBeCloseTo(0.2);
  });

  it("reads an error packet as UTF-8 text and ignores what is too short", () => {
    const texte = [...new TextEncoder().encode("périphérique débranché")];
    expect(lireMessage(paquet([255, 0, ...texte]))).toEqual({ erreur: "périphérique débranché" });
    expect(lireMessage(paquet([0]))).toBeNull();
    expect(lireMessage(paquet([]))).toBeNull();
  });
});

describe("nombreDeSources", () => {
  it.each([
    [true, false, 1],
    [false, true, 1],
    [false, false, 2],
  ])("telephone %s, microphone only %s: %i", (tel, micro, n) => {
    expect(nombreDeSources(tel, micro)).toBe(n);
  });
});

describe("demarrerAudio", () => {
  beforeEach(() => {
    delete window.__KV_HOTE;
    delete window.webkit;
    langue.value = "fr";
  });
  afterEach(() => {
    langue.value = "fr";
  });

  it("fails at once outside the desktop host", async () => {
    const e = (await demarrerAudio(2, { paquet() {}, erreur() {} }).catch((x) => x)) as ErreurHote;
    expect(e).toBeInstanceOf(ErreurHote);
    expect(e.code).toBe("audio");
    expect(e.message).toBe("La capture du son marche dans l'app Windows, pas dans l'aperçu.");
    langue.value = "en";
    await expect(demarrerAudio(2, { paquet() {}, erreur() {} })).rejects.toThrow(
      "Audio capture works in the Windows app, not in the preview.",
    );
  });

  it("hands packets and capture errors over in order, and stops", async () => {
    let canal = 0;
    const post = installerHote((m) => {
      if (m.nom === "audio_demarrer") canal = JSON.parse(m.args).sortie.__canal;
      return "null";
    });
    const paquets: number[] = [];
    const erreurs: string[] = [];
    const capture = await demarrerAudio(2, {
      paquet: (p) => paquets.push(p.canal),
      erreur: (m) => erreurs.push(m),
    });
    expect(JSON.parse(post.mock.calls[0][0].args).canaux).toBe(2);
    pousser(canal, [0, 10, 1, 0]);
    pousser(canal, [1, 10, 1, 0]);
    pousser(canal, [255, 0, ...new TextEncoder().encode("device disconnected")]);
    pousser(canal, [7]);
    pousser(canal, [0, 10]);
    expect(paquets).toEqual([0, 1, 0]);
    expect(erreurs).toEqual(["Le son s'est interrompu : device disconnected"]);
    pousser(canal, [1, 51, 0, 0]);
    expect(niveaux.value.vous).toBeCloseTo(10 / 255);
    expect(niveaux.value.prospect).toBeCloseTo(0.2);

    await capture.arreter();
    expect(post.mock.calls[1][0].nom).toBe("audio_arreter");
    expect(niveaux.value).toEqual({ vous: 0, prospect: 0 });
    // The host learns the page stopped listening.
    expect(pousser(canal, [0, 0])).toBe(false);
  });

  it("splits a start error at its first bar and closes the channel", async () => {
    let canal = 0;
    installerHote((m) => {
      canal = JSON.parse(m.args).sortie.__canal;
      return Promise.reject("micro_occupe|Le micro est utilisé | ailleurs");
    });
    const e = (await demarrerAudio(1, { paquet() {}, erreur() {} }).catch((x) => x)) as ErreurHote;
    expect([e.code, e.message]).toEqual(["micro_occupe", "Le micro est utilisé | ailleurs"]);
    expect(pousser(canal, [0, 0])).toBe(false);
    installerHote(() => Promise.reject("Capture indisponible."));
    const f = (await demarrerAudio(1, { paquet() {}, erreur() {} }).catch((x) => x)) as ErreurHote;
    expect([f.code, f.message]).toEqual(["audio", "Capture indisponible."]);
  });

  it("ignores a failing stop", async () => {
    installerHote((m) => (m.nom === "audio_arreter" ? Promise.reject("x") : "null"));
    const capture = await demarrerAudio(2, { paquet() {}, erreur() {} });
    await expect(capture.arreter()).resolves.toBeUndefined();
  });
});

describe("verifier (pre-call check)", () => {
  const pret: EssaiMicro = { micro: "Micro USB", sortie: "Casque", microBloque: false };

  it("no result yet: ready, nothing shown", () => {
    const v = verifier(null, null);
    expect([v.pretDeuxSources, v.pretMicroSeul, v.panneau, v.puces, v.raison(2)]).toEqual([true, true, null, null, null]);
  });

  it("everything present: ready, chips only", () => {
    const v = verifier(pret, null);
    expect(v.panneau).toBeNull();
    expect(v.puces).toEqual({ micro: "Micro autorisé", sortie: "Son de l'ordinateur prêt" });
  });

  it("blocked microphone: the permissions title and a single settings button", () => {
    const v = verifier({ ...pret, microBloque: true }, null);
    expect([v.pretDeuxSources, v.pretMicroSeul]).toEqual([false, false]);
    expect(v.panneau?.titre).toBe("Autorisations à donner avant l'appel");
    expect(v.panneau?.lignes.map((l) => l.titre)).toEqual(["Micro"]);
    expect(v.panneau?.boutons).toEqual([{ libelle: "Ouvrir les Paramètres Windows", page: "micro" }]);
    expect(v.puces?.micro).toBe("Micro refusé");
    expect(v.raison(1)).toBe("Autorisez d'abord le micro.");
  });

  it("no microphone and no output: two lines, one sound button", () => {
    const v = verifier({ micro: null, sortie: null, microBloque: false }, null);
    expect(v.panneau?.titre).toBe("À régler avant l'appel");
    expect(v.panneau?.lignes.map((l) => l.titre)).toEqual(["Micro", "Son de l'ordinateur"]);
    expect(v.panneau?.boutons).toEqual([{ libelle: "Ouvrir les Paramètres Windows", page: "son" }]);
    expect(v.puces).toEqual({ micro: "Aucun micro", sortie: "Aucune sortie audio" });
    expect(v.raison(2)).toBe("Branchez d'abord un micro.");
  });

  it("blocked microphone and no output: both buttons keep their own labels", () => {
    langue.value = "en";
    const v = verifier({ ...pret, microBloque: true, sortie: null }, null);
    expect(v.panneau?.titre).toBe("Fix before the call");
    expect(v.panneau?.boutons.map((b) => [b.libelle, b.page])).toEqual([
      ["Open mic settings", "micro"],
      ["Open sound settings", "son"],
    ]);
    expect(v.panneau?.verifier).toBe("Check again");
    langue.value = "fr";
  });

  it("no output blocks only two-source calls", () => {
    const v = verifier({ ...pret, sortie: null }, null);
    expect([v.pretDeuxSources, v.pretMicroSeul]).toEqual([false, true]);
    expect(v.raison(1)).toBeNull();
    expect(v.raison(2)).toBe(
      "Branchez d'abord un casque ou des haut-parleurs : le son de l'autre doit sortir de l'ordinateur.",
    );
  });

  it("a failed start with a device code becomes the blocking text and title", () => {
    const v = verifier(pret, { code: "micro_occupe", message: "Le micro est utilisé ailleurs." });
    expect(v.panneau?.titre).toBe("Le micro est utilisé ailleurs.");
    expect(v.panneau?.blocage).toBe("Le micro est utilisé ailleurs.");
    expect(v.panneau?.lignes).toEqual([]);
    expect(verifier(pret, { code: "audio", message: "Autre" }).panneau).toBeNull();
  });
});
