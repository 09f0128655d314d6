// What the sign-in steps share: the step shown, what was typed (kept across steps, so going back
// finds it), the error or notice of the step, and the actions that move between steps.
import { useEffect, useState } from "preact/hooks";
import type { JSX } from "preact";
import type { ClientBackend } from "../../backend/client";
import { traduire } from "../../backend/dictionnaire";
import { ErreurBackend } from "../../backend/erreurs";
import { M } from "../../backend/messages";
import { codeRequis } from "../../backend/session";
import { afficher, remplir } from "./textes";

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

export interface Champs {
  email: string;
  motDePasse: string;
  confirmation: string;
  nom: string;
  entreprise: string;
  code: string;
}

export interface Parcours {
  client: ClientBackend;
  etape: Etape;
  champs: Champs;
  /** A field's value and input handler, for `Champ`. */
  lier(cle: keyof Champs): { valeur: string; surSaisie: (v: string) => void };
  vider(...cles: (keyof Champs)[]): void;
  occupe: boolean;
  aller(e: Etape): void;
  /** Runs one action at a time; its failure becomes the step's error. */
  agir(f: () => Promise<void>): Promise<void>;
  soumettre(f: () => Promise<void>): (e: JSX.TargetedEvent<HTMLFormElement>) => void;
  /** Shows a message kept in French ("texte\0valeur" for a text with its {0}). */
  signalerErreur(message: string): void;
  signalerInfo(message: string): void;
  /** After a sign-in: the second-factor code when the account asks for it, signed in otherwise. */
  finirConnexion(requis: boolean): void;
  connecte(): void;
  demonstration(): void;
  /** The step's error or notice, or the session's own message on the sign-in step. */
  message: JSX.Element;
}

const VIDES: Champs = { email: "", motDePasse: "", confirmation: "", nom: "", entreprise: "", code: "" };

// Messages are kept in French and shown in the current language, so a language change applies.
function messageDe(e: unknown): string {
  return e instanceof ErreurBackend ? e.texteFr : M.generique;
}

// "texte\0valeur": a screen text with its {0}.
function remplirAffiche(x: string): string {
  const [texte, ...v] = x.split("\u0000");
  return remplir(afficher(texte), ...v);
}

export function useParcours(p: ProprietesConnexion): Parcours {
  const c = p.client;
  const [etape, setEtape] = useState<Etape>(p.etapeInitiale ?? (codeRequis(c.session.value) ? "code" : "connexion"));
  const [champs, setChamps] = useState<Champs>(VIDES);
  const [erreur, setErreur] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [occupe, setOccupe] = useState(false);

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

  return {
    client: c,
    etape,
    champs,
    lier: (cle) => ({ valeur: champs[cle], surSaisie: (v) => setChamps((x) => ({ ...x, [cle]: v })) }),
    vider: (...cles) => setChamps((x) => ({ ...x, ...Object.fromEntries(cles.map((k) => [k, ""])) })),
    occupe,
    aller,
    agir,
    soumettre: (f) => (e) => {
      e.preventDefault();
      void agir(f);
    },
    signalerErreur: setErreur,
    signalerInfo: setInfo,
    finirConnexion: (requis) => {
      if (requis) aller("code");
      else p.surConnecte?.();
    },
    connecte: () => p.surConnecte?.(),
    demonstration: () => p.surDemonstration?.(),
    message,
  };
}
