// The "Admin" page of the main window: the organisation's dashboard in a sandboxed frame on its own
// origin. It reaches the application only through the message protocol.
import { signal } from "@preact/signals";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { service } from "../hote";
import { t } from "../i18n";
import { adresseAdmin, DELAI_PRET_MS, lireMessage, SANDBOX, urlOuvrable } from "./protocole";

const TEXTES = {
  reserve: { fr: "Accès réservé", en: "Restricted access" },
  reserveTexte: {
    fr: "Cette page est réservée aux administrateurs de Kestrava.",
    en: "This page is for Kestrava administrators only.",
  },
  indisponible: { fr: "Dashboard indisponible", en: "Dashboard unavailable" },
  echec: { fr: "Le dashboard n'a pas pu s'ouvrir. Réessayez.", en: "The dashboard couldn't open. Try again." },
  reessayer: { fr: "Réessayer", en: "Try again" },
  recharger: { fr: "Recharger", en: "Reload" },
  chargement: { fr: "Chargement…", en: "Loading…" },
};

/** Set by the account code: the signed-in (or offline) account has the administrator role. */
export const roleAdministrateur = signal(false);

export interface ProprietesAdmin {
  sb: string;
  anon: string;
  route?: string;
  /** A valid access token (refreshing the session if needed), or null. */
  jeton(): Promise<string | null>;
}

export function Admin(p: ProprietesAdmin) {
  const cadre = useRef<HTMLIFrameElement>(null);
  const [generation, setGeneration] = useState(0);
  const [etat, setEtat] = useState<"chargement" | "pret" | "erreur">("chargement");
  const admin = roleAdministrateur.value;
  const generationCourante = useRef(generation);
  generationCourante.current = generation;

  // Listening before the frame can load: its first message may come at once.
  useLayoutEffect(() => {
    if (!admin) return;
    const fenetreCadre = () => cadre.current?.contentWindow ?? null;
    const ecoute = (e: MessageEvent) => {
      const source = fenetreCadre();
      const m = lireMessage(e, source);
      if (!m) return;
      if (m.type === "kv-admin-pret") setEtat("pret");
      else if (m.type === "kv-admin-ouvrir") {
        if (urlOuvrable(m.url)) service("ouvrir_url", { url: m.url }).catch(() => {});
      } else {
        const charge = roleAdministrateur.value ? p.jeton().catch(() => null) : Promise.resolve(null);
        void charge.then((jeton) => {
          // Answered to the frame that asked, unless it was replaced meanwhile.
          if (fenetreCadre() === source) source?.postMessage({ type: "kv-admin-jeton", id: m.id, jeton }, "*");
        });
      }
    };
    window.addEventListener("message", ecoute);
    return () => window.removeEventListener("message", ecoute);
  }, [admin, generation]);

  if (!admin)
    return (
      <section class="admin">
        <h2>{t(TEXTES, "reserve")}</h2>
        <p>{t(TEXTES, "reserveTexte")}</p>
      </section>
    );

  const recharger = () => {
    setEtat("chargement");
    setGeneration((g) => g + 1);
  };
  const charge = () => {
    const g = generation;
    setTimeout(() => setEtat((e) => (e === "pret" || g !== generationCourante.current ? e : "erreur")), DELAI_PRET_MS);
  };
  return (
    <section class="admin">
      <div class="barre">
        <button type="button" onClick={recharger}>
          {t(TEXTES, "recharger")}
        </button>
        {etat === "chargement" && <span class="attente">{t(TEXTES, "chargement")}</span>}
      </div>
      {etat === "erreur" && (
        <div class="erreur" role="alert">
          <strong>{t(TEXTES, "indisponible")}</strong>
          <p>{t(TEXTES, "echec")}</p>
          <button type="button" onClick={recharger}>
            {t(TEXTES, "reessayer")}
          </button>
        </div>
      )}
      <iframe
        key={generation}
        id="cadre-admin"
        ref={cadre}
        sandbox={SANDBOX}
        referrerpolicy="no-referrer"
        src={adresseAdmin(p.sb, p.anon, p.route)}
        onLoad={charge}
        style={{ width: "100%", height: "70vh", border: 0 }}
      />
    </section>
  );
}
