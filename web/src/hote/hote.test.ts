import { beforeEach, describe, expect, it, vi } from "vitest";
import { Canal, ecouter, emettreVers, ErreurHote, invoke, separerErreur } from "./index";

function installerHote(repondre: (m: any) => unknown) {
  const postMessage = vi.fn(async (m: any) => repondre(m));
  window.__KV_HOTE = { cle: "cle-du-lancement", fenetre: "principale" };
  window.webkit = { messageHandlers: { kv: { postMessage } } };
  return postMessage;
}

describe("separerErreur", () => {
  it.each([
    ["micro|Micro occupé", "audio", "micro", "Micro occupé"],
    ["disque|a|b|c", "audio", "disque", "a|b|c"],
    ["Pas de barre", "audio", "audio", "Pas de barre"],
    ["|vide", "x", "", "vide"],
  ])("splits %s at the first bar", (texte, defaut, code, message) => {
    expect(separerErreur(texte, defaut)).toEqual({ code, message });
  });
});

describe("invoke", () => {
  beforeEach(() => {
    delete window.__KV_HOTE;
    delete window.webkit;
  });

  it("sends the key, the name and the arguments as JSON text and parses the result", async () => {
    const post = installerHote(() => JSON.stringify({ demo: true, oubliSecondes: null }));
    await expect(invoke("lancement_options")).resolves.toEqual({ demo: true, oubliSecondes: null });
    await invoke("fichier_ecrire", { nom: "etat.json", contenu: "é" });
    expect(post.mock.calls[1][0]).toEqual({
      cle: "cle-du-lancement",
      type: "commande",
      nom: "fichier_ecrire",
      args: '{"nom":"etat.json","contenu":"é"}',
    });
  });

  it("returns byte results as an ArrayBuffer", async () => {
    installerHote(() => ({ octets: btoa("\x00\x01\xff") }));
    const r = await invoke("differe_lire", { fichier: "a.differe.pcm", debut: 0, longueur: 3 });
    expect(r).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(r)]).toEqual([0, 1, 255]);
  });

  it("rejects with a coded error split at the first bar", async () => {
    installerHote(() => Promise.reject(new Error("occupe|Micro utilisé | par une autre app")));
    const e = (await invoke("audio_demarrer", { canaux: 2, sortie: new Canal() }, "audio").catch((x) => x)) as ErreurHote;
    expect(e).toBeInstanceOf(ErreurHote);
    expect(e.code).toBe("occupe");
    expect(e.message).toBe("Micro utilisé | par une autre app");
    installerHote(() => Promise.reject("Sauvegarde impossible : disque plein"));
    const p = (await invoke("fichier_ecrire", { nom: "a", contenu: "" }, "audio").catch((x) => x)) as ErreurHote;
    expect([p.code, p.message]).toEqual(["audio", "Sauvegarde impossible : disque plein"]);
  });

  it("fails clearly outside the host", async () => {
    await expect(invoke("lancement_options")).rejects.toThrow("Hôte indisponible");
  });

  it("passes channels by id and delivers their messages in order", async () => {
    const post = installerHote(() => "null");
    const recus: number[][] = [];
    const c = new Canal((m) => recus.push([...new Uint8Array(m)]));
    await invoke("audio_demarrer", { canaux: 2, sortie: c });
    expect(JSON.parse(post.mock.calls[0][0].args)).toEqual({ canaux: 2, sortie: { __canal: c.id } });
    expect(window.__KV_CANAL!(c.id, btoa("\x01\x02"))).toBe(true);
    window.__KV_CANAL!(c.id, btoa("\x03"));
    c.fermer();
    expect(window.__KV_CANAL!(c.id, btoa("\x04"))).toBe(false);
    expect(recus).toEqual([[1, 2], [3]]);
  });
});

describe("events", () => {
  it("delivers payloads with the sender and stops after unlisten", async () => {
    const post = installerHote(() => "null");
    const vus: unknown[] = [];
    const arret = ecouter("souffleur:action", (e) => vus.push([e.charge, e.source]));
    window.__KV_EVENEMENT!("souffleur:action", '{"a":1}', "souffleur");
    arret();
    window.__KV_EVENEMENT!("souffleur:action", '{"a":2}', "souffleur");
    expect(vus).toEqual([[{ a: 1 }, "souffleur"]]);
    await emettreVers("souffleur", "souffleur:etat", { x: 1 });
    expect(post.mock.calls[0][0]).toMatchObject({ type: "evenement", cible: "souffleur", charge: '{"x":1}' });
  });
});
