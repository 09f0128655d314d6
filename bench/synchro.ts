// Synchronisation benchmark, against the backend stand-in run in its own process (so its work does
// not count as the page's): the first sync of a state of about 20 MB to an empty account, then the
// first sync of a second, empty computer of that account (time and bytes on the wire each way); one
// edited contact's round trip at steady state (requests and time); and the longest stretch the
// sync work keeps the event loop busy (goal: 16 ms or less).
// Run: cd web && npx vite-node ../bench/synchro.ts
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

// The page's modules expect a window; the backend client and the service need nothing of it here.
(globalThis as unknown as { window: unknown }).window ??= globalThis;
const { ClientBackend } = await import("../web/src/backend/client");
const { CoffreMemoire } = await import("../web/src/backend/session");
const { connexionMotDePasse, inscription } = await import("../web/src/backend/auth");
const { avecModifs } = await import("../web/src/etat/distant");
const { etatVide } = await import("../web/src/etat/store");
const { ServiceSynchro } = await import("../web/src/synchro/service");
type Etat = import("../web/src/etat/types").Etat;

// ---- The stand-in, in a child process ----------------------------------------------------------
const dossierTests = fileURLToPath(new URL("../tests/", import.meta.url));
const standin = spawn(`${dossierTests}node_modules/.bin/tsx`, ["standins/cli.ts", "backend"], {
  cwd: dossierTests,
  env: { ...process.env, KV_STANDIN_CONFIRMATION: "1" },
  stdio: ["ignore", "pipe", "inherit"],
});
const { url, cleAnonyme } = await new Promise<{ url: string; cleAnonyme: string }>((ok, ko) => {
  standin.once("exit", (c) => ko(new Error(`stand-in arrêté (${c})`)));
  createInterface({ input: standin.stdout! }).once("line", (l) => ok(JSON.parse(l)));
});

// ---- Generated state ---------------------------------------------------------------------------
let graine = 11;
function aleatoire(): number {
  graine = (graine * 1103515245 + 12345) & 0x7fffffff;
  return graine / 0x7fffffff;
}
const entre = (a: number, b: number) => a + Math.floor(aleatoire() * (b - a + 1));
const MOTS = "budget projet équipe planning technicien délai contrat prix offre besoin outil semaine décision".split(" ");
const debut = Date.UTC(2025, 6, 1);
const iso = (ms: number) => new Date(ms).toISOString();
function etatGenere(): Etat {
  const e = etatVide();
  e.contacts = Array.from({ length: 1500 }, (_, i) => ({
    id: `ct_${i}`,
    prenom: "Claire",
    nom: `Morel${i}`,
    societe: `Société ${i % 400}`,
    notes: MOTS.slice(0, entre(3, 12)).join(" "),
    majLe: iso(debut + i * 1000),
  }));
  e.appels = Array.from({ length: 4000 }, (_, i) => ({
    id: `ap_${i}`,
    contactId: `ct_${entre(0, 1499)}`,
    type: "decouverte",
    titre: `Appel ${i}`,
    debut: iso(debut + entre(0, 150) * 86_400_000),
    duree: entre(30, 3600),
    statut: "analyse",
    analyse: { score: entre(20, 98) },
    transcript: Array.from({ length: 28 }, (_, k) => ({
      locuteur: k % 2 ? "prospect" : "vous",
      texte: Array.from({ length: 14 }, () => MOTS[entre(0, MOTS.length - 1)]).join(" "),
      debutMs: k * 5000,
      finMs: k * 5000 + 4000,
    })),
    majLe: iso(debut + i * 1000),
  }));
  e.interactions = Array.from({ length: 6000 }, (_, i) => ({
    id: `in_${i}`,
    contactId: `ct_${i % 1500}`,
    type: "appel",
    date: iso(debut + entre(0, 150) * 86_400_000),
    majLe: iso(debut + i * 1000),
  }));
  e.reglages = { onboarde: true };
  return e;
}

// ---- Computers ---------------------------------------------------------------------------------
const octets = { envoyes: 0, recus: 0, requetes: 0 };
async function fetchCompte(entree: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  octets.requetes++;
  if (typeof init?.body === "string") octets.envoyes += Buffer.byteLength(init.body);
  const r = await fetch(entree, init);
  const corps = await r.arrayBuffer();
  octets.recus += corps.byteLength;
  return new Response(corps, { status: r.status, statusText: r.statusText, headers: r.headers });
}

const attendre0 = () => new Promise<void>((ok) => setTimeout(ok, 0));

async function poste(email: string, doc: Etat, inscrire: boolean) {
  const client = new ClientBackend({ config: () => ({ url, cleAnonyme }), coffre: new CoffreMemoire(), fetch: fetchCompte });
  if (inscrire) await inscription(client, { email, motDePasse: "motdepasse-solide", nom: "Banc", entreprise: "Banc" });
  else await connexionMotDePasse(client, email, "motdepasse-solide");
  let etat = doc;
  const service = new ServiceSynchro({
    rpc: (nom, args, o) => client.rpc(nom, args, o),
    connecte: () => !!client.session.value,
    magasin: { lire: async () => null, ecrire: async () => {}, mettreDeCote: async () => {} },
    document: {
      lire: () => etat,
      appliquer: (m, e) => {
        etat = avecModifs(etat, m, e);
      },
      vider: () => {},
      surChangement: () => () => {},
    },
    definirDecalage: () => {},
    maintenant: () => Date.now(),
    planifier: () => () => {},
    aLeFocus: () => false,
    mettreDeCote: async () => {},
    relireCompte: async () => {},
    ceder: attendre0,
    delais: { procedure: 600000 },
  });
  const compte = await client.rpc<{ id: string }>("mon_compte");
  return {
    service,
    compte,
    etat: () => etat,
    modifier: (f: (e: Etat) => Etat) => {
      etat = f(etat);
    },
  };
}

// The longest time the event loop went without turning while `f` runs: on the wall clock, and in
// CPU time of this process (which leaves out the time the machine gave to other processes).
async function avecBoucle<T>(f: () => Promise<T>): Promise<{ r: T; pire: number; pireCpu: number; ms: number }> {
  let pire = 0;
  let pireCpu = 0;
  let dernier = performance.now();
  let dernierCpu = process.cpuUsage();
  let actif = true;
  const tic = () => {
    const n = performance.now();
    const c = process.cpuUsage();
    pire = Math.max(pire, n - dernier);
    pireCpu = Math.max(pireCpu, (c.user - dernierCpu.user + c.system - dernierCpu.system) / 1000);
    dernier = n;
    dernierCpu = c;
    if (actif) setImmediate(tic);
  };
  setImmediate(tic);
  const t0 = performance.now();
  const r = await f();
  const ms = performance.now() - t0;
  actif = false;
  return { r, pire, pireCpu, ms };
}

const mo = (n: number) => `${(n / 1e6).toFixed(1)} Mo`;
const boucle = (m: { pire: number; pireCpu: number }) =>
  `boucle bloquée au plus ${m.pire.toFixed(1)} ms (${m.pireCpu.toFixed(1)} ms de CPU)`;
function afficher(nom: string, ms: number, avant: typeof octets, m: { pire: number; pireCpu: number }) {
  console.log(
    `${nom.padEnd(44)} ${(ms / 1000).toFixed(2)} s   envoyés ${mo(octets.envoyes - avant.envoyes)}   reçus ${mo(
      octets.recus - avant.recus,
    )}   requêtes ${octets.requetes - avant.requetes}   ${boucle(m)}`,
  );
}

try {
  const genere = etatGenere();
  console.log(
    `état : ${mo(JSON.stringify(genere).length)}, ${genere.appels.length} appels, ${genere.contacts.length} contacts, ${genere.interactions.length} interactions`,
  );
  const email = `banc-${Date.now()}@exemple.fr`;
  const a = await poste(email, genere, true);
  await a.service.demarrer({ ...a.compte, organisation_id: (a.compte as { organisation_id?: string }).organisation_id });
  if (a.service.statut.value.etat === "attenteDecision") await a.service.decider("garder");
  let avant = { ...octets };
  const envoi = await avecBoucle(() => a.service.executerMaintenant());
  afficher("premier envoi (ordinateur A → serveur vide)", envoi.ms, avant, envoi);
  if (a.service.statut.value.enAttente) throw new Error(`A : ${a.service.statut.value.enAttente} en attente`);

  const b = await poste(email, etatVide(), false);
  avant = { ...octets };
  const reception = await avecBoucle(async () => {
    await b.service.demarrer(b.compte);
    await b.service.executerMaintenant();
  });
  afficher("premier chargement (serveur → ordinateur B vide)", reception.ms, avant, reception);
  if (b.etat().appels.length !== genere.appels.length) throw new Error(`B : ${b.etat().appels.length} appels reçus`);

  const temps: number[] = [];
  const requetes: number[] = [];
  const pire = { pire: 0, pireCpu: 0 };
  for (let i = 0; i < 30; i++) {
    const id = `ct_${i}`;
    a.modifier((e) => ({
      ...e,
      contacts: e.contacts.map((c) => (c.id === id ? { ...c, notes: `modifié ${i}`, majLe: new Date().toISOString() } : c)),
    }));
    const n = octets.requetes;
    const m = await avecBoucle(() => a.service.executerMaintenant());
    temps.push(m.ms);
    requetes.push(octets.requetes - n);
    pire.pire = Math.max(pire.pire, m.pire);
    pire.pireCpu = Math.max(pire.pireCpu, m.pireCpu);
  }
  temps.sort((x, y) => x - y);
  console.log(
    `${"un contact modifié, aller-retour".padEnd(44)} médiane ${temps[temps.length >> 1].toFixed(1)} ms   pire ${temps[
      temps.length - 1
    ].toFixed(1)} ms   requêtes ${Math.max(...requetes)}   ${boucle(pire)}`,
  );
} finally {
  standin.kill("SIGTERM");
}
