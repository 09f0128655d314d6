// The service's life against the backend stand-in: the first-link decision, account and
// organisation changes, failures and their retries, refusals, retention, team mode.
import { describe, expect, it } from "vitest";
import { banc, demarrer, MOT_DE_PASSE, poste, T0 } from "./outils";

const contact = (id: string, extra: Record<string, unknown> = {}) => ({ id, prenom: "Léa", nom: id, ...extra });
const LOCAL = { contacts: [{ id: "ct_local", nom: "Local", majLe: "2026-03-01T09:00:00.000Z" }] };

async function compte(email = "lea@exemple.fr", extra: { organisationId?: string; roleOrg?: string } = {}) {
  const b = await banc();
  const u = b.s.creerUtilisateur({ email, motDePasse: MOT_DE_PASSE, organisationId: "org-1", ...extra });
  return { b, u };
}

describe("first link and account changes", () => {
  it.each([
    ["garder", ["ct_local", "ct_serveur"], [], ["ct_local", "ct_serveur"]],
    ["zero", ["ct_serveur"], ["repartir-de-zero"], ["ct_serveur"]],
  ] as const)("asks before sending local data, then %s", async (choix, locaux, deCote, serveur) => {
    const { b } = await compte();
    b.s.synchro.ecrire("org-1", "contacts", { id: "ct_serveur", nom: "Serveur", majLe: "2026-03-01T08:00:00Z" });
    const p = await poste(b, "lea@exemple.fr", { etat: LOCAL });
    await p.service.demarrer(p.compte);
    expect(p.service.statut.value).toMatchObject({ etat: "attenteDecision", decision: { contacts: 1 } });
    expect(b.s.vues("rest/v1/rpc/synchroniser")).toHaveLength(0);
    await p.service.decider(choix);
    await p.service.executerMaintenant();
    expect(
      p
        .etat()
        .contacts.map((x) => x.id)
        .sort(),
    ).toEqual(locaux);
    expect(p.deCote).toEqual(deCote);
    expect(
      b.s.synchro
        .tous("org-1", "contacts")
        .map((x) => x.id)
        .sort(),
    ).toEqual(serveur);
    expect(p.service.statut.value.etat).toBe("aJour");
  });

  it.each([
    ["another account", { compteId: "autre", organisationId: "org-1" }, "autre-compte"],
    ["another organisation", { organisationId: "org-ancienne" }, "autre-equipe"],
  ])("sets the data aside for %s, empties it and loads the account's own", async (_, stocke, raison) => {
    const { b, u } = await compte();
    b.s.synchro.ecrire("org-1", "contacts", { id: "ct_serveur", nom: "Serveur", majLe: "2026-03-01T08:00:00Z" });
    const synchro: Record<string, unknown> = { compteId: u.id, depuis: "3", connus: { contacts: { ct_local: "x" } } };
    Object.assign(synchro, stocke);
    const p = await poste(b, "lea@exemple.fr", { etat: LOCAL, synchro });
    await p.service.demarrer(p.compte);
    await p.service.executerMaintenant();
    expect(p.deCote).toEqual([raison]);
    expect(p.etat().contacts.map((x) => x.id)).toEqual(["ct_serveur"]);
    expect(b.s.synchro.lire("org-1", "contacts", "ct_local")).toBeUndefined();
    expect(JSON.parse(p.magasin.docs.get("synchro.json")!)).toMatchObject({ compteId: u.id, organisationId: "org-1" });
  });

  it("does nothing without an organisation", async () => {
    const { b } = await compte("solo@exemple.fr", { organisationId: null as unknown as string });
    const p = await poste(b, "solo@exemple.fr");
    await p.service.demarrer(p.compte);
    await p.service.executerMaintenant();
    expect(p.service.statut.value.etat).toBe("inactive");
    expect(b.s.vues("rest/v1/rpc/synchroniser")).toHaveLength(0);
  });
});

describe("failures and retries", () => {
  it.each([
    ["network", { genre: "arret" }, "horsLigne", [5000, 15000, 60000, 300000, 300000]],
    ["server", { genre: "statut", statut: 500, corps: { code: "XX000", message: "boom" } }, "erreur", [60000, 60000]],
  ] as const)("%s failure: status and retry cadence, and nothing lost", async (_, faute, etat, pas) => {
    const { b } = await compte();
    // The periodic run apart from the retries, so that firing one does not fire the other.
    const p = await poste(b, "lea@exemple.fr", { delais: { periodique: 61000 } });
    await demarrer(p);
    p.store.ajouter("contacts", contact("ct_1"));
    for (const [i, attendu] of pas.entries()) {
      b.s.ajouterFaute({ route: "rpc/synchroniser", ...faute });
      const n = p.minuteries.length;
      if (i === 0) await p.service.executerMaintenant();
      else {
        // The retry planned by the previous failure.
        p.declencher(pas[i - 1]);
        await p.service.finExecution();
      }
      expect(p.service.statut.value).toMatchObject({ etat, enAttente: 1 });
      expect(
        p.minuteries
          .slice(n)
          .filter((m) => !m.annulee)
          .map((m) => m.ms),
      ).toContain(attendu);
    }
    await p.service.executerMaintenant();
    expect(p.service.statut.value).toMatchObject({ etat: "aJour", enAttente: 0, message: null });
    expect(b.s.synchro.lire("org-1", "contacts", "ct_1")).toMatchObject({ nom: "ct_1" });
  });

  it("reads the account again on 42501 and shows the message", async () => {
    const { b } = await compte();
    const p = await poste(b, "lea@exemple.fr");
    await demarrer(p);
    b.s.ajouterFaute({
      route: "rpc/synchroniser",
      genre: "statut",
      statut: 403,
      corps: { code: "42501", message: "Accès refusé." },
    });
    const avant = p.minuteries.filter((m) => !m.annulee).length;
    await p.service.executerMaintenant();
    expect(p.relus).toBe(1);
    expect(p.service.statut.value).toMatchObject({ etat: "erreur", message: "Accès refusé." });
    // No retry of its own: the account's new data starts the service again.
    expect(p.minuteries.filter((m) => !m.annulee)).toHaveLength(avant);
  });

  it("an answer lost after the server did the work is sent again and converges", async () => {
    const { b } = await compte();
    const p = await poste(b, "lea@exemple.fr");
    await demarrer(p);
    p.store.ajouter("contacts", contact("ct_1"));
    b.s.ajouterFaute({ route: "rpc/synchroniser", genre: "perte_reponse" });
    await p.service.executerMaintenant();
    expect(p.service.statut.value.etat).toBe("horsLigne");
    await p.service.executerMaintenant();
    expect(p.service.statut.value).toMatchObject({ etat: "aJour", enAttente: 0 });
    expect(p.etat().contacts).toHaveLength(1);
  });
});

describe("echoes, refusals and the status", () => {
  it("an edit made while its batch travels survives the server's echo, and the run is not 'up to date'", async () => {
    const { b } = await compte();
    const p = await poste(b, "lea@exemple.fr");
    await demarrer(p);
    // One round per run, so that an edit made during the round is left waiting.
    p.modele.LIMITES.tours = 1;
    p.store.ajouter("contacts", contact("ct_1", { notes: "v1" }));
    b.s.ajouterFaute({ route: "rpc/synchroniser", genre: "attente", delaiMs: 300 });
    const run = p.service.executerMaintenant();
    await new Promise((ok) => setTimeout(ok, 100));
    p.horloge.ms += 1000;
    p.store.maj("contacts", "ct_1", { notes: "v2" });
    await run;
    expect(p.etat().contacts[0].notes).toBe("v2");
    expect(p.service.statut.value).toMatchObject({ etat: "enCours", enAttente: 1 });
    expect(p.minuteries.filter((m) => !m.annulee).map((m) => m.ms)).toContain(3000);
    p.declencher(3000);
    await p.service.executerMaintenant();
    expect(b.s.synchro.lire("org-1", "contacts", "ct_1")).toMatchObject({ notes: "v2" });
    expect(p.service.statut.value).toMatchObject({ etat: "aJour", enAttente: 0 });
  });

  it("an incoming deletion wins over an edit made while the run travelled", async () => {
    const { b } = await compte();
    const horloge = { ms: T0 };
    const a = await poste(b, "lea@exemple.fr", { horloge });
    const c = await poste(b, "lea@exemple.fr", { horloge });
    for (const p of [a, c]) await p.service.demarrer(p.compte);
    a.store.ajouter("contacts", contact("ct_1"));
    await a.service.executerMaintenant();
    await c.service.executerMaintenant();
    horloge.ms += 1000;
    a.store.supprimer("contacts", "ct_1");
    await a.service.executerMaintenant();
    b.s.ajouterFaute({ route: "rpc/synchroniser", genre: "attente", delaiMs: 200 });
    const run = c.service.executerMaintenant();
    await new Promise((ok) => setTimeout(ok, 60));
    horloge.ms += 1000;
    c.store.maj("contacts", "ct_1", { notes: "trop tard" });
    await run;
    expect(c.etat().contacts).toEqual([]);
  });

  it("a member's refused deletion reloads the collection and says why; managers' collections reload too", async () => {
    const b = await banc();
    b.s.creerUtilisateur({
      email: "chef@exemple.fr",
      motDePasse: MOT_DE_PASSE,
      organisationId: "org-1",
      roleOrg: "manager",
    });
    b.s.creerUtilisateur({
      email: "membre@exemple.fr",
      motDePasse: MOT_DE_PASSE,
      organisationId: "org-1",
      roleOrg: "membre",
    });
    const horloge = { ms: T0 };
    const chef = await poste(b, "chef@exemple.fr", { horloge });
    const membre = await poste(b, "membre@exemple.fr", { horloge });
    for (const p of [chef, membre]) await p.service.demarrer(p.compte);
    chef.store.ajouter("contacts", contact("ct_1"));
    chef.store.ajouter("objections", { id: "ob_1", texte: "Trop cher" });
    await chef.service.executerMaintenant();
    await membre.service.executerMaintenant();
    horloge.ms += 1000;
    membre.store.supprimer("contacts", "ct_1");
    membre.store.maj("objections", "ob_1", { texte: "Changée par un membre" });
    await membre.service.executerMaintenant();
    expect(membre.etat().contacts.map((x) => x.id)).toEqual(["ct_1"]);
    expect(membre.etat().objections).toEqual([expect.objectContaining({ id: "ob_1", texte: "Trop cher" })]);
    expect(membre.service.statut.value).toMatchObject({ etat: "aJour", suppressionReservee: true });
    expect(membre.service.refus.value.map((r) => r.raison).sort()).toEqual(["reserve_gestionnaire", "suppression_reservee"]);
    await membre.service.executerMaintenant();
    expect(membre.etat().contacts.map((x) => x.id)).toEqual(["ct_1"]);
  });

  it("team mode: a manager receives members' calls and never sends them back; leaving it removes them", async () => {
    const b = await banc();
    b.s.creerUtilisateur({
      email: "chef@exemple.fr",
      motDePasse: MOT_DE_PASSE,
      organisationId: "org-1",
      roleOrg: "manager",
    });
    b.s.creerUtilisateur({
      email: "membre@exemple.fr",
      motDePasse: MOT_DE_PASSE,
      organisationId: "org-1",
      roleOrg: "membre",
    });
    const horloge = { ms: T0 };
    const chef = await poste(b, "chef@exemple.fr", { horloge });
    const membre = await poste(b, "membre@exemple.fr", { horloge });
    for (const p of [chef, membre]) await p.service.demarrer(p.compte);
    membre.store.ajouter("appels", { id: "ap_m", titre: "Appel du membre", debut: "2026-03-01T09:00:00Z" });
    await membre.service.executerMaintenant();
    await chef.service.executerMaintenant();
    expect(chef.etat().appels.map((x) => x.id)).toEqual(["ap_m"]);
    expect(chef.service.etatSynchro!.autres).toEqual(["ap_m"]);
    horloge.ms += 1000;
    chef.store.maj("appels", "ap_m", { notes: ["vu"] });
    const n = b.s.vues("rest/v1/rpc/synchroniser").length;
    await chef.service.executerMaintenant();
    const envoyes = b.s
      .vues("rest/v1/rpc/synchroniser")
      .slice(n)
      .flatMap((r) => (r.corps as any).p_changements.appels ?? []);
    expect(envoyes).toEqual([]);
    await chef.service.demarrer({ ...chef.compte, role_org: "membre", equipe: false });
    expect(chef.etat().appels).toEqual([]);
    // Back into team mode: the cursor goes, so a complete load brings the members' calls again.
    await chef.service.finExecution();
    await chef.service.demarrer(chef.compte);
    expect(chef.service.etatSynchro!.depuis).toBeUndefined();
    await chef.service.finExecution();
    expect(chef.etat().appels.map((x) => x.id)).toEqual(["ap_m"]);
    expect(membre.service.refus.value).toEqual([]);
  });

  it("deletes calls past the organisation's retention, with their recordings, but not a running one", async () => {
    const { b } = await compte();
    b.s.synchro.conservation.set("org-1", 3);
    const vieux = "2025-10-01T09:00:00.000Z";
    const p = await poste(b, "lea@exemple.fr", {
      etat: {
        appels: [
          { id: "ap_vieux", debut: vieux, enregistrement: { fichier: "ap_vieux.mp4" } },
          { id: "ap_cours", debut: vieux },
          { id: "ap_recent", debut: "2026-02-20T09:00:00.000Z" },
        ],
      },
      synchro: { compteId: "", organisationId: "org-1", pointsAppels: { ap_cours: "2026-03-02T09:59:00.000Z" } },
    });
    const synchro = JSON.parse(p.magasin.docs.get("synchro.json")!);
    p.magasin.docs.set("synchro.json", JSON.stringify({ ...synchro, compteId: p.compte.id }));
    await p.service.demarrer(p.compte);
    expect(
      p
        .etat()
        .appels.map((a) => a.id)
        .sort(),
    ).toEqual(["ap_cours", "ap_recent"]);
    expect(p.enregistrementsSupprimes).toEqual(["ap_vieux"]);
    expect(p.minuteries.filter((m) => !m.annulee).map((m) => m.ms)).toContain(24 * 3600 * 1000);
  });
});

describe("company profile, safety and stopping", () => {
  it("carries the company profile, and a newer local change pending wins over the server's", async () => {
    const { b } = await compte();
    const horloge = { ms: T0 };
    const a = await poste(b, "lea@exemple.fr", { horloge });
    const c = await poste(b, "lea@exemple.fr", { horloge });
    for (const p of [a, c]) await demarrer(p);
    a.store.majEntreprise({ nom: "Atelier", offre: { prix: 10 } });
    await a.service.executerMaintenant();
    await c.service.executerMaintenant();
    expect(c.etat().entreprise).toEqual({ nom: "Atelier", offre: { prix: 10 } });
    horloge.ms += 1000;
    a.store.majEntreprise({ nom: "Atelier A" });
    await a.service.executerMaintenant();
    horloge.ms += 1000;
    c.store.majEntreprise({ nom: "Atelier C" });
    await c.service.executerMaintenant();
    await a.service.executerMaintenant();
    expect([a.etat().entreprise.nom, c.etat().entreprise.nom]).toEqual(["Atelier C", "Atelier C"]);
    expect(b.s.synchro.lire("org-1", "entreprises_profil", "_")).toMatchObject({ nom: "Atelier C" });
  });

  it("a document emptied behind its back starts anew instead of deleting the account's data", async () => {
    const { b } = await compte();
    const p = await poste(b, "lea@exemple.fr");
    await demarrer(p);
    for (let i = 0; i < 6; i++) p.store.ajouter("contacts", contact(`ct_${i}`));
    await p.service.executerMaintenant();
    p.store.remplacerEtat(p.store.etatVide());
    await p.service.executerMaintenant();
    expect(b.s.synchro.tous("org-1", "contacts")).toHaveLength(6);
    expect(p.etat().contacts).toHaveLength(6);
  });

  it("an answer arriving after a stop changes nothing; sign-out makes one last run first", async () => {
    const { b } = await compte();
    const p = await poste(b, "lea@exemple.fr");
    await demarrer(p);
    b.s.synchro.ecrire("org-1", "contacts", { id: "ct_tard", nom: "Tard", majLe: "2026-03-02T09:00:00Z" });
    b.s.ajouterFaute({ route: "rpc/synchroniser", genre: "attente", delaiMs: 100 });
    const run = p.service.executerMaintenant();
    await new Promise((ok) => setTimeout(ok, 20));
    p.service.arreter();
    await run;
    expect(p.etat().contacts).toEqual([]);
    expect(p.service.statut.value.etat).toBe("inactive");

    await p.service.demarrer(p.compte);
    await p.service.finExecution();
    p.store.ajouter("contacts", contact("ct_dernier"));
    await p.service.deconnexion();
    expect(b.s.synchro.lire("org-1", "contacts", "ct_dernier")).toMatchObject({ nom: "ct_dernier" });
    expect(p.service.statut.value.etat).toBe("inactive");
  });

  it("the periodic run fetches other computers' changes while the window has the focus, and keeps its cadence", async () => {
    const { b } = await compte();
    const p = await poste(b, "lea@exemple.fr");
    await demarrer(p);
    b.s.synchro.ecrire("org-1", "contacts", { id: "ct_ailleurs", nom: "Ailleurs", majLe: "2026-03-02T09:00:00Z" });
    const requetes = () => b.s.vues("rest/v1/rpc/synchroniser").length;
    const n = requetes();
    p.declencher(60000);
    await p.service.finExecution();
    expect([requetes() - n, p.etat().contacts]).toEqual([0, []]);
    p.focus = true;
    p.declencher(60000);
    await p.service.finExecution();
    expect(p.etat().contacts.map((x) => x.id)).toEqual(["ct_ailleurs"]);
    expect(p.minuteries.filter((m) => !m.annulee && m.ms === 60000)).toHaveLength(1);
  });
});
