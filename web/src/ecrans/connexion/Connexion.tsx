// Sign-in screens: e-mail and password, sign-up, password recovery, the second-factor code, the
// provider's sign-in in the browser, and the way into the demonstration without an account.
import { useEffect, useState } from "preact/hooks";
import type { JSX } from "preact";
import {
  changerMotDePasse,
  connexionGoogle,
  connexionMotDePasse,
  deconnexion,
  facteurVerifie,
  inscription,
  recuperation,
  renvoyerConfirmation,
  verifierCode,
} from "../../backend/auth";
import type { ClientBackend } from "../../backend/client";
import { traduire } from "../../backend/dictionnaire";
import { ErreurBackend } from "../../backend/erreurs";
import { M } from "../../backend/messages";
import { codeRequis } from "../../backend/session";
import { langue, t } from "../../i18n";
import { TEXTES } from "./textes";
import "./connexion.css";

export type Etape = "connexion" | "inscription" | "confirmation" | "oubli" | "nouveau" | "code" | "navigateur";

export type ResultatLienEcran = { genre: "connexion" | "recuperation"; codeRequis: boolean } | { erreur: string } | null;

export interface ProprietesConnexion {
  client: ClientBackend;
  /** Outcome of the last sign-in link (recovery asks for a new password, errors are shown). */
  lien?: ResultatLienEcran;
  /** Signed in (and past the second factor). */
  surConnecte?: () => void;
  /** The user chose the demonstration without an account. */
  surDemonstration?: () => void;
  etapeInitiale?: Etape;
}

const remplir = (texte: string, ...v: string[]) => texte.replace(/\{(\d)\}/g, (_, i: string) => v[Number(i)] ?? "");

// Messages are kept in French and shown in the current language, so a language change applies.
function messageDe(e: unknown): string {
  return e instanceof ErreurBackend ? e.texteFr : M.generique;
}

const PAR_FRANCAIS = new Map(Object.values(TEXTES).map((x) => [x.fr, x]));

function afficher(fr: string): string {
  const ecran = PAR_FRANCAIS.get(fr);
  if (ecran) return ecran[langue.value];
  return traduire(fr);
}

const fr = (cle: keyof typeof TEXTES) => TEXTES[cle].fr;

function Champ(p: {
  id: string;
  libelle: string;
  type?: string;
  valeur: string;
  surSaisie: (v: string) => void;
  autocomplete?: string;
  inputMode?: "numeric";
}) {
  return (
    <label class="champ" for={p.id}>
      <span>{p.libelle}</span>
      <input
        id={p.id}
        type={p.type ?? "text"}
        value={p.valeur}
        autocomplete={p.autocomplete}
        inputMode={p.inputMode}
        onInput={(e) => p.surSaisie((e.currentTarget as HTMLInputElement).value)}
      />
    </label>
  );
}

export function Connexion(p: ProprietesConnexion) {
  const c = p.client;
  const [etape, setEtape] = useState<Etape>(p.etapeInitiale ?? (codeRequis(c.session.value) ? "code" : "connexion"));
  const [email, setEmail] = useState("");
  const [motDePasse, setMotDePasse] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [nom, setNom] = useState("");
  const [entreprise, setEntreprise] = useState("");
  const [code, setCode] = useState("");
  const [erreur, setErreur] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [occupe, setOccupe] = useState(false);
  void langue.value; // re-render on a language change

  useEffect(() => {
    const l = p.lien;
    if (!l) return;
    if ("erreur" in l) {
      setErreur(l.erreur);
      return;
    }
    setErreur(null);
    if (l.codeRequis) setEtape("code");
    else if (l.genre === "recuperation") setEtape("nouveau");
    else p.surConnecte?.();
  }, [p.lien]);

  const aller = (e: Etape) => {
    setEtape(e);
    setErreur(null);
    setInfo(null);
  };

  async function agir(f: () => Promise<void>) {
    if (occupe) return;
    setOccupe(true);
    setErreur(null);
    setInfo(null);
    try {
      await f();
    } catch (e) {
      setErreur(messageDe(e));
    } finally {
      setOccupe(false);
    }
  }

  const soumettre = (f: () => Promise<void>) => (e: JSX.TargetedEvent<HTMLFormElement>) => {
    e.preventDefault();
    void agir(f);
  };

  const finirConnexion = (requis: boolean) => {
    if (requis) aller("code");
    else p.surConnecte?.();
  };

  // "texte\0valeur": a screen text with its {0}.
  const remplirAffiche = (x: string) => {
    const [texte, ...v] = x.split("\u0000");
    return remplir(afficher(texte), ...v);
  };

  const message = (
    <>
      {erreur && (
        <p class="erreur" role="alert">
          {remplirAffiche(erreur)}
        </p>
      )}
      {info && <p class="info">{remplirAffiche(info)}</p>}
      {!erreur && c.messageSession.value && etape === "connexion" && (
        <p class="erreur" role="alert">
          {traduire(c.messageSession.value)}
        </p>
      )}
    </>
  );

  if (!c.configure()) {
    return (
      <main class="connexion">
        <h1>{t(TEXTES, "modeDemo")}</h1>
        <p>{t(TEXTES, "horsLigne")}</p>
        <button id="demo" type="button" onClick={() => p.surDemonstration?.()}>
          {t(TEXTES, "demo")}
        </button>
      </main>
    );
  }

  let corps: JSX.Element;
  switch (etape) {
    case "connexion":
      corps = (
        <>
          <h1>{t(TEXTES, "titre")}</h1>
          <p class="sous-titre">{t(TEXTES, "sousTitre")}</p>
          <form
            onSubmit={soumettre(async () => {
              const r = await connexionMotDePasse(c, email, motDePasse);
              setMotDePasse("");
              finirConnexion(r.codeRequis);
            })}
          >
            <Champ id="email" libelle={t(TEXTES, "email")} type="email" valeur={email} surSaisie={setEmail} autocomplete="username" />
            <Champ
              id="mot-de-passe"
              libelle={t(TEXTES, "motDePasse")}
              type="password"
              valeur={motDePasse}
              surSaisie={setMotDePasse}
              autocomplete="current-password"
            />
            {message}
            <button id="se-connecter" type="submit" disabled={occupe}>
              {occupe ? t(TEXTES, "enCours") : t(TEXTES, "seConnecter")}
            </button>
          </form>
          <p class="liens">
            <button type="button" class="lien" onClick={() => aller("oubli")}>
              {t(TEXTES, "oubli")}
            </button>
            <button type="button" class="lien" id="vers-inscription" onClick={() => aller("inscription")}>
              {t(TEXTES, "creerCompte")}
            </button>
          </p>
          <p class="separateur">{t(TEXTES, "ou")}</p>
          <button
            id="google"
            type="button"
            disabled={occupe}
            onClick={() =>
              void agir(async () => {
                await connexionGoogle(c);
                aller("navigateur");
              })
            }
          >
            {t(TEXTES, "google")}
          </button>
          <button id="demo" type="button" class="secondaire" onClick={() => p.surDemonstration?.()}>
            {t(TEXTES, "demo")}
          </button>
        </>
      );
      break;

    case "inscription":
      corps = (
        <>
          <h1>{t(TEXTES, "inscriptionTitre")}</h1>
          <form
            onSubmit={soumettre(async () => {
              if (motDePasse.length < 8) throw new ErreurBackend("auth", "weak_password", M.motDePasseFaible);
              const r = await inscription(c, { email, motDePasse, nom, entreprise, source: "application" });
              setMotDePasse("");
              if (r === "connecte") p.surConnecte?.();
              else aller("confirmation");
            })}
          >
            <Champ id="nom" libelle={t(TEXTES, "nom")} valeur={nom} surSaisie={setNom} autocomplete="name" />
            <Champ id="entreprise" libelle={t(TEXTES, "entreprise")} valeur={entreprise} surSaisie={setEntreprise} autocomplete="organization" />
            <Champ id="email" libelle={t(TEXTES, "email")} type="email" valeur={email} surSaisie={setEmail} autocomplete="email" />
            <Champ
              id="mot-de-passe"
              libelle={t(TEXTES, "motDePasse")}
              type="password"
              valeur={motDePasse}
              surSaisie={setMotDePasse}
              autocomplete="new-password"
            />
            {message}
            <button id="inscrire" type="submit" disabled={occupe}>
              {t(TEXTES, "inscrire")}
            </button>
          </form>
          <button type="button" class="lien" onClick={() => aller("connexion")}>
            {t(TEXTES, "retour")}
          </button>
        </>
      );
      break;

    case "confirmation":
      corps = (
        <>
          <h1>{t(TEXTES, "confirmationTitre")}</h1>
          <p>{remplir(t(TEXTES, "confirmation"), email.trim().toLowerCase())}</p>
          {message}
          <button
            type="button"
            disabled={occupe}
            onClick={() =>
              void agir(async () => {
                await renvoyerConfirmation(c, email);
                setInfo(fr("renvoye"));
              })
            }
          >
            {t(TEXTES, "renvoyer")}
          </button>
          <button type="button" class="lien" onClick={() => aller("connexion")}>
            {t(TEXTES, "retour")}
          </button>
        </>
      );
      break;

    case "oubli":
      corps = (
        <>
          <h1>{t(TEXTES, "oubliTitre")}</h1>
          <p>{t(TEXTES, "oubliAide")}</p>
          <form
            onSubmit={soumettre(async () => {
              await recuperation(c, email);
              setInfo(`${fr("lienEnvoye")}\u0000${email.trim().toLowerCase()}`);
            })}
          >
            <Champ id="email" libelle={t(TEXTES, "email")} type="email" valeur={email} surSaisie={setEmail} autocomplete="username" />
            {message}
            <button id="envoyer-lien" type="submit" disabled={occupe}>
              {t(TEXTES, "envoyerLien")}
            </button>
          </form>
          <button type="button" class="lien" onClick={() => aller("connexion")}>
            {t(TEXTES, "retour")}
          </button>
        </>
      );
      break;

    case "nouveau":
      corps = (
        <>
          <h1>{t(TEXTES, "nouveauTitre")}</h1>
          <form
            onSubmit={soumettre(async () => {
              if (motDePasse.length < 8) throw new ErreurBackend("auth", "weak_password", M.motDePasseFaible);
              if (motDePasse !== confirmation) {
                setErreur(fr("differents"));
                return;
              }
              await changerMotDePasse(c, motDePasse);
              setMotDePasse("");
              setConfirmation("");
              p.surConnecte?.();
            })}
          >
            <Champ
              id="mot-de-passe"
              libelle={t(TEXTES, "nouveau")}
              type="password"
              valeur={motDePasse}
              surSaisie={setMotDePasse}
              autocomplete="new-password"
            />
            <Champ
              id="confirmation"
              libelle={t(TEXTES, "confirmer")}
              type="password"
              valeur={confirmation}
              surSaisie={setConfirmation}
              autocomplete="new-password"
            />
            {message}
            <button id="enregistrer" type="submit" disabled={occupe}>
              {t(TEXTES, "enregistrer")}
            </button>
          </form>
        </>
      );
      break;

    case "code":
      corps = (
        <>
          <h1>{t(TEXTES, "codeTitre")}</h1>
          <p>{t(TEXTES, "codeAide")}</p>
          <form
            onSubmit={soumettre(async () => {
              const facteur = facteurVerifie(c.session.value);
              if (!facteur) throw new ErreurBackend("auth", "mfa_factor_not_found", M.facteurAbsent);
              await verifierCode(c, facteur, code);
              setCode("");
              p.surConnecte?.();
            })}
          >
            <Champ id="code" libelle={t(TEXTES, "code")} valeur={code} surSaisie={setCode} autocomplete="one-time-code" inputMode="numeric" />
            {message}
            <button id="verifier" type="submit" disabled={occupe}>
              {t(TEXTES, "verifier")}
            </button>
          </form>
          <button
            type="button"
            class="lien"
            onClick={() =>
              void agir(async () => {
                await deconnexion(c);
                aller("connexion");
              })
            }
          >
            {t(TEXTES, "annuler")}
          </button>
        </>
      );
      break;

    case "navigateur":
      corps = (
        <>
          <h1>{t(TEXTES, "navigateurTitre")}</h1>
          <p>{t(TEXTES, "navigateur")}</p>
          {message}
          <button type="button" class="lien" onClick={() => aller("connexion")}>
            {t(TEXTES, "annuler")}
          </button>
        </>
      );
      break;
  }

  return <main class="connexion">{corps}</main>;
}

/** The account line with its sign-out button, or the demonstration mark. */
export function BlocCompte(p: { client: ClientBackend; surDeconnecte?: () => void }) {
  const s = p.client.session.value;
  void langue.value;
  if (!s) return <p class="compte demo">{t(TEXTES, "modeDemo")}</p>;
  return (
    <p class="compte">
      <span>{remplir(t(TEXTES, "connecteComme"), s.utilisateur.email)}</span>{" "}
      <button
        id="deconnexion"
        type="button"
        onClick={() => void deconnexion(p.client).then(() => p.surDeconnecte?.())}
      >
        {t(TEXTES, "deconnexion")}
      </button>
    </p>
  );
}
