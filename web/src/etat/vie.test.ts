import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Magasin } from "../donnees/magasin";
import { joindre, type FsEspaces, type Racine } from "../espaces/fs";
import { ErreurHote } from "../hote";
import { langue } from "../i18n";
import { catalogue } from "./catalogue";
import { ajouter, alerteEtat, espace, etat, etatVide, majReglages, statutEtat } from "./store";
import {
  arreterEtat,
  assurerMiroir,
  besoinConnexion,
  continuerSansCompte,
  demarrerEtat,
  fermerAlerteEtat,
  quitterDemo,
  viderSauvegarde,
  type RaisonSessionVie,
  type SessionVie,
} from "./vie";

const MAINTENANT = new Date("2026-03-02T10:00:00Z");
const SECONDES = MAINTENANT.getTime() / 1000;

/** The host's two roots in memory: the file store and the spaces' file operations share them. */
function hote() {
  const fichiers = new Map<string, string>();
  let actif = "";
  const activations: string[] = [];
  const echecs = { ecrire: null as string | null, mettreDeCote: null as string | null };
  const cle = (r: Racine, c: string) => `${r}:${c}`;
  const erreur = (t: string) => new ErreurHote("", t, t);
  const magasin: Magasin = {
    lire: async (nom) => fichiers.get(cle("donnees", joindre(actif, nom))) ?? null,
    ecrire: async (nom, contenu) => {
      if (echecs.ecrire) throw erreur(echecs.ecrire);
      fichiers.set(cle("donnees", joindre(actif, nom)), contenu);
    },
    mettreDeCote: async (nom) => {
      if (echecs.mettreDeCote) throw erreur(echecs.mettreDeCote);
      const p = cle("donnees", joindre(actif, nom));
      const v = fichiers.get(p);
      if (v === undefined) return;
      fichiers.delete(p);
      fichiers.set(cle("donnees", joindre(actif, `${nom.replace(/\.json$/, "")}-illisible-${SECONDES}.json`)), v);
    },
  };
  const sous = (r: Racine, c: string) => [...fichiers.keys()].filter((k) => k.startsWith(cle(r, c) + "/"));
  const fs: FsEspaces = {
    infos: async (r, c) => {
      const dossier = sous(r, c).length > 0;
      return { existe: fichiers.has(cle(r, c)) || dossier, dossier, taille: 0 };
    },
    lister: async (r, c) => {
      const noms = new Set(sous(r, c).map((k) => k.slice(cle(r, c).length + 1).split("/")[0]));
      return [...noms].map((nom) => ({ nom, dossier: sous(r, `${c}/${nom}`).length > 0, taille: 0 }));
    },
    lire: async (r, c) => fichiers.get(cle(r, c)) ?? null,
    ecrire: async (r, c, contenu) => void fichiers.set(cle(r, c), contenu),
    copier: async (r, c, vers) => {
      for (const k of [cle(r, c), ...sous(r, c)])
        if (fichiers.has(k)) fichiers.set(cle(r, vers) + k.slice(cle(r, c).length), fichiers.get(k)!);
    },
    deplacer: async (r, c, vers) => {
      for (const k of [cle(r, c), ...sous(r, c)]) {
        if (!fichiers.has(k)) continue;
        fichiers.set(cle(r, vers) + k.slice(cle(r, c).length), fichiers.get(k)!);
        fichiers.delete(k);
      }
    },
    creer: async () => {},
    retirerVide: async () => {},
    activer: async (d) => {
      actif = d;
      activations.push(d);
    },
  };
  const doc = (dossier: string) => {
    const t = fichiers.get(cle("donnees", joindre(dossier, "etat.json")));
    return t === undefined ? null : JSON.parse(t);
  };
  return { fichiers, magasin, fs, activations, echecs, doc, actif: () => actif, cle };
}

function backendFactice(configure: boolean, stockee: SessionVie | null = null) {
  let session: SessionVie | null = null;
  const ecouteurs = new Set<(s: SessionVie | null, r: RaisonSessionVie) => void>();
  const annoncer = (s: SessionVie | null, r: RaisonSessionVie) => {
    session = s;
    for (const f of ecouteurs) f(s, r);
  };
  return {
    configure: () => configure,
    demarrer: vi.fn(async () => {
      if (configure && stockee) annoncer(stockee, "connexion");
      return session;
    }),
    session: () => session,
    surSession: (f: (s: SessionVie | null, r: RaisonSessionVie) => void) => {
      ecouteurs.add(f);
      return () => ecouteurs.delete(f);
    },
    annoncer,
  };
}

function moteurFactice() {
  const pousses: Record<string, unknown>[] = [];
  return {
    pousses,
    catalogue: vi.fn(async (l: string) => ({ langue: l, ETAPES: [] })),
    pousser: vi.fn(async (e: unknown) => void pousses.push(e as Record<string, unknown>)),
    etatDemo: vi.fn(async () => ({
      version: 2,
      reglages: { onboarde: true },
      contacts: [{ id: "ct_demo0001", prenom: "Camille" }],
    })),
  };
}

const compte = (id: string): SessionVie => ({ utilisateur: { id, email: `${id}@exemple.fr` } });
const contacts = () => etat.value.contacts.map((c) => c.prenom);

describe("the state's life", () => {
  let h: ReturnType<typeof hote>;
  let reinit: ReturnType<typeof vi.fn>;

  function demarrer(
    o: { demo?: boolean; b?: ReturnType<typeof backendFactice>; m?: ReturnType<typeof moteurFactice> } = {},
  ) {
    const b = o.b ?? backendFactice(false);
    const m = o.m ?? moteurFactice();
    const fin = demarrerEtat(
      { demo: o.demo ?? false },
      {
        magasin: h.magasin,
        fs: h.fs,
        backend: b,
        moteur: m,
        reinitialiserNavigation: reinit,
        surDepart: () => () => {},
        delaiSauvegardeMs: 500,
        maintenant: () => MAINTENANT,
      },
    );
    return { b, m, fin };
  }

  beforeEach(() => {
    vi.useFakeTimers();
    h = hote();
    reinit = vi.fn();
  });
  afterEach(() => {
    arreterEtat();
    vi.useRealTimers();
    fermerAlerteEtat();
    langue.value = "fr";
    etat.value = etatVide();
    espace.value = { mode: "local", compteId: null, libelle: null };
    statutEtat.value = "chargement";
    catalogue.value = null;
  });

  it.each([
    {
      cas: "no backend",
      demo: false,
      backend: false,
      session: null,
      choix: null,
      mode: "demo",
      dossier: "Espaces/demo",
      besoin: false,
    },
    {
      cas: "no backend, demonstration left",
      demo: false,
      backend: false,
      session: null,
      choix: false,
      mode: "local",
      dossier: "",
      besoin: false,
    },
    {
      cas: "backend, no session",
      demo: false,
      backend: true,
      session: null,
      choix: null,
      mode: "local",
      dossier: "",
      besoin: true,
    },
    {
      cas: "backend, chose the demonstration",
      demo: false,
      backend: true,
      session: null,
      choix: true,
      mode: "demo",
      dossier: "Espaces/demo",
      besoin: false,
    },
    {
      cas: "backend, session restored",
      demo: false,
      backend: true,
      session: "compte-alpha",
      choix: true,
      mode: "compte",
      dossier: "Espaces/compte-alpha",
      besoin: false,
    },
    {
      cas: "launch option over a session",
      demo: true,
      backend: true,
      session: "compte-alpha",
      choix: false,
      mode: "demo",
      dossier: "Espaces/demo",
      besoin: false,
    },
  ])("starts in the right space: $cas", async (c) => {
    if (c.choix !== null) h.fichiers.set("donnees:Espaces/demo.json", JSON.stringify({ demo: c.choix }));
    const { fin, m } = demarrer({ demo: c.demo, b: backendFactice(c.backend, c.session ? compte(c.session) : null) });
    await fin;
    expect(statutEtat.value).toBe("pret");
    expect(espace.value.mode).toBe(c.mode);
    expect(espace.value.compteId).toBe(c.mode === "compte" ? c.session : null);
    expect(h.actif()).toBe(c.dossier);
    expect(besoinConnexion.value).toBe(c.besoin);
    expect(catalogue.value).toEqual({ langue: "fr", ETAPES: [] });
    // The state in force is the Engine's mirror.
    expect(m.pousses.at(-1)).toEqual(etat.value);
    if (c.mode === "demo") {
      expect(contacts()).toEqual(["Camille"]);
      expect(h.doc("Espaces/demo").contacts[0].prenom).toBe("Camille");
    } else {
      expect(contacts()).toEqual([]);
    }
    // Nothing of the demonstration anywhere but in its own space.
    for (const [k, v] of h.fichiers) if (!k.startsWith("donnees:Espaces/demo")) expect(v).not.toContain("Camille");
  });

  it("keeps the demonstration's edits in its own space from one start to the next", async () => {
    await demarrer().fin;
    ajouter("contacts", { prenom: "Zoé" });
    await vi.advanceTimersByTimeAsync(500);
    arreterEtat();
    etat.value = etatVide();
    await demarrer().fin;
    expect(espace.value.mode).toBe("demo");
    expect(contacts()).toEqual(["Camille", "Zoé"]);
    expect(h.activations).toEqual(["Espaces/demo", "Espaces/demo"]);
  });

  it("keeps members it does not know and drops records without an id", async () => {
    h.fichiers.set(
      "donnees:etat.json",
      JSON.stringify({ version: 2, contacts: [{ id: "ct_1", prenom: "A" }, { prenom: "B" }], offres: [{ id: "of_1" }] }),
    );
    await demarrer({ b: backendFactice(true) }).fin;
    expect(contacts()).toEqual(["A"]);
    expect(etat.value.offres).toEqual([{ id: "of_1" }]);
    expect(etat.value.appels).toEqual([]);
  });

  it.each([
    {
      cas: "set aside, named",
      langue: "fr" as const,
      echec: null,
      attendu: /mis de côté sous le nom « etat-illisible-\d+\.json »/,
      sauve: true,
    },
    {
      cas: "set aside, in English",
      langue: "en" as const,
      echec: null,
      attendu: /set aside as "etat-illisible-\d+\.json"/,
      sauve: true,
    },
    {
      cas: "could not be set aside",
      langue: "fr" as const,
      echec: "Mise de côté impossible : disque protégé",
      attendu: /disque protégé.*rien ne sera enregistré/,
      sauve: false,
    },
  ])("an unreadable document is never silently replaced: $cas", async (c) => {
    langue.value = c.langue;
    h.fichiers.set("donnees:etat.json", "{pas du json");
    h.echecs.mettreDeCote = c.echec;
    await demarrer({ b: backendFactice(true) }).fin;
    expect(alerteEtat.value).toMatch(c.attendu);
    ajouter("contacts", { prenom: "Nouveau" });
    await vi.advanceTimersByTimeAsync(1000);
    if (c.sauve) {
      expect(h.fichiers.get(`donnees:etat-illisible-${SECONDES}.json`)).toBe("{pas du json");
      expect(h.doc("").contacts.map((x: { prenom: string }) => x.prenom)).toEqual(["Nouveau"]);
    } else {
      expect(h.fichiers.get("donnees:etat.json")).toBe("{pas du json");
    }
  });

  it("saves each burst of changes once, tells a failed save, and clears it on the next success", async () => {
    await demarrer({ b: backendFactice(true) }).fin;
    const ecrire = vi.spyOn(h.magasin, "ecrire");
    ajouter("contacts", { prenom: "A" });
    majReglages({ langue: "en" });
    await vi.advanceTimersByTimeAsync(499);
    expect(ecrire).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(ecrire).toHaveBeenCalledOnce();
    expect(h.doc("").reglages.langue).toBe("en");

    h.echecs.ecrire = "Sauvegarde impossible : disque plein";
    ajouter("contacts", { prenom: "B" });
    await vi.advanceTimersByTimeAsync(500);
    expect(alerteEtat.value).toBe("Sauvegarde impossible : disque plein");
    h.echecs.ecrire = null;
    ajouter("contacts", { prenom: "C" });
    await viderSauvegarde();
    expect(alerteEtat.value).toBeNull();
    expect(h.doc("").contacts).toHaveLength(3);
  });

  it("pushes the mirror only when the state changed, without the members the Engine must not see", async () => {
    h.fichiers.set(
      "donnees:etat.json",
      JSON.stringify({ version: 2, murmurConversations: [{ id: "m" }], argumentaire: { texte: "x" } }),
    );
    const { m, fin } = demarrer({ b: backendFactice(true) });
    await fin;
    expect(m.pousser).toHaveBeenCalledTimes(1);
    expect(m.pousses[0]).toMatchObject({ murmurConversations: [], argumentaire: {} });
    expect(etat.value.murmurConversations).toEqual([{ id: "m" }]);
    await assurerMiroir();
    expect(m.pousser).toHaveBeenCalledTimes(1);
    ajouter("contacts", { prenom: "A" });
    await Promise.all([assurerMiroir(), assurerMiroir()]);
    expect(m.pousser).toHaveBeenCalledTimes(2);
    expect(m.pousses[1].contacts).toHaveLength(1);
  });

  it("fetches the catalogue again when the interface language changes", async () => {
    const { m, fin } = demarrer();
    await fin;
    langue.value = "en";
    await vi.advanceTimersByTimeAsync(0);
    expect(m.catalogue).toHaveBeenLastCalledWith("en");
    expect(catalogue.value).toEqual({ langue: "en", ETAPES: [] });
  });

  it("signing in opens the account's space after saving, signing out goes back to the sign-in state", async () => {
    h.fichiers.set(
      "donnees:Espaces/espaces.json",
      JSON.stringify({ version: 1, actif: null, espaces: [{ id: "compte-beta", dossier: "" }] }),
    );
    h.fichiers.set(
      "donnees:Espaces/compte-beta/etat.json",
      JSON.stringify({ version: 2, contacts: [{ id: "ct_b", prenom: "Bea" }] }),
    );
    const b = backendFactice(true);
    await demarrer({ b }).fin;
    expect(besoinConnexion.value).toBe(true);
    ajouter("contacts", { prenom: "Local" });

    b.annoncer(compte("compte-beta"), "connexion");
    await vi.waitFor(() => expect(espace.value.compteId).toBe("compte-beta"));
    await vi.waitFor(() => expect(statutEtat.value).toBe("pret"));
    expect(h.doc("").contacts[0].prenom).toBe("Local");
    expect(contacts()).toEqual(["Bea"]);
    expect(besoinConnexion.value).toBe(false);
    expect(reinit).toHaveBeenCalledTimes(1);

    ajouter("contacts", { prenom: "Bob" });
    b.annoncer(null, "deconnexion");
    await vi.waitFor(() => expect(espace.value.mode).toBe("local"));
    await vi.waitFor(() => expect(besoinConnexion.value).toBe(true));
    expect(h.doc("Espaces/compte-beta").contacts).toHaveLength(2);
    expect(contacts()).toEqual(["Local"]);
    expect(reinit).toHaveBeenCalledTimes(2);
    expect(JSON.parse(h.fichiers.get("donnees:Espaces/espaces.json")!).espaces[0].deconnecte).toBe(true);
  });

  it("a sign-in during the demonstration flushes the demonstration into its own space only", async () => {
    h.fichiers.set(
      "donnees:Espaces/espaces.json",
      JSON.stringify({ version: 1, actif: null, espaces: [{ id: "compte-beta", dossier: "" }] }),
    );
    const b = backendFactice(true);
    await continuerSansCompteDepuis(b);
    ajouter("contacts", { prenom: "EnDemo" });
    b.annoncer(compte("compte-beta"), "connexion");
    await vi.waitFor(() => expect(espace.value.mode).toBe("compte"));
    await vi.waitFor(() => expect(statutEtat.value).toBe("pret"));
    expect(contacts()).toEqual([]);
    expect(h.doc("Espaces/demo").contacts.map((x: { prenom: string }) => x.prenom)).toEqual(["Camille", "EnDemo"]);
    await viderSauvegarde();
    for (const [k, v] of h.fichiers) if (!k.startsWith("donnees:Espaces/demo")) expect(v).not.toContain("EnDemo");
  });

  async function continuerSansCompteDepuis(b: ReturnType<typeof backendFactice>) {
    await demarrer({ b }).fin;
    expect(besoinConnexion.value).toBe(true);
    await continuerSansCompte();
    expect(espace.value.mode).toBe("demo");
    expect(besoinConnexion.value).toBe(false);
    expect(contacts()).toEqual(["Camille"]);
  }

  it.each([
    { cas: "with a backend: to the sign-in state", backend: true, besoin: true },
    { cas: "without a backend: to the user's own local space", backend: false, besoin: false },
  ])("leaving the demonstration, $cas, is remembered at the next start", async (c) => {
    h.fichiers.set("donnees:etat.json", JSON.stringify({ version: 2, contacts: [{ id: "ct_m", prenom: "Moi" }] }));
    const b = backendFactice(c.backend);
    await demarrer({ b, demo: false }).fin;
    if (c.backend) await continuerSansCompte();
    expect(espace.value.mode).toBe("demo");
    ajouter("contacts", { prenom: "Essai" });
    await quitterDemo();
    expect(espace.value.mode).toBe("local");
    expect(contacts()).toEqual(["Moi"]);
    expect(besoinConnexion.value).toBe(c.besoin);
    expect(reinit).toHaveBeenCalled();
    expect(h.doc("").contacts).toEqual([{ id: "ct_m", prenom: "Moi" }]);

    arreterEtat();
    await demarrer({ b: backendFactice(c.backend) }).fin;
    expect(espace.value.mode).toBe("local");
    // Coming back finds the demonstration as it was left.
    await continuerSansCompte();
    expect(contacts()).toEqual(["Camille", "Essai"]);
  });
});
