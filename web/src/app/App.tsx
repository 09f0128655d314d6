// The main window: the sidebar beside one screen at a time, the demonstration banner and the
// state's alert above it, and a way back.
import type { ReadonlySignal } from "@preact/signals";
import { useEffect, useState } from "preact/hooks";
import { ArrowLeft, FlaskConical, LoaderCircle, X } from "lucide-preact";
import { EcranConnexion } from "../ecrans/connexion";
import { alerteEtat, espace, statutEtat } from "../etat";
import { besoinConnexion, continuerSansCompte, fermerAlerteEtat } from "../etat/vie";
import { langue, t } from "../i18n";
import { ecranCourant, idCourant, peutRevenir, retour, type Ecran } from "../navigation";
import { Barre } from "./Barre";
import { compteBarre, ligneCompte } from "./compte";
import { quitterLaDemo, sortieDemoEnCours } from "./demo";
import { PasEncore } from "./PasEncore";
import { TEXTES } from "./textes";
import { VUES } from "./vues";
import "./app.css";

function BandeauDemo() {
  const occupe = sortieDemoEnCours.value;
  return (
    <div class="kv-bandeau-demo" id="bandeau-demo" role="status">
      <FlaskConical size={18} aria-hidden="true" />
      <p>{t(TEXTES, "bandeauDemo")}</p>
      <button type="button" class="kv-bouton" disabled={occupe} aria-busy={occupe} onClick={() => void quitterLaDemo()}>
        {occupe && <LoaderCircle class="kv-tourne" size={16} aria-hidden="true" />}
        {t(TEXTES, "quitterDemo")}
      </button>
    </div>
  );
}

function AlerteEtat() {
  const texte = alerteEtat.value;
  if (!texte) return null;
  return (
    <div class="kv-alerte-etat" role="alert">
      <p id="alerte-etat">{texte}</p>
      <button
        type="button"
        class="kv-fermer"
        aria-label={t(TEXTES, "fermer")}
        title={t(TEXTES, "fermer")}
        onClick={() => {
          // The state's own messages are dismissed where they are kept; the shell's own at once.
          fermerAlerteEtat();
          alerteEtat.value = null;
        }}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

/** Shown only when reading the space's data takes more than a second. */
function Chargement() {
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    const minuterie = setTimeout(() => setVisible(true), 1000);
    return () => clearTimeout(minuterie);
  }, []);
  if (!visible) return null;
  return (
    <p class="kv-chargement kv-discret" id="chargement-etat" role="status">
      <LoaderCircle class="kv-tourne" size={14} aria-hidden="true" />
      {t(TEXTES, "chargement")}
    </p>
  );
}

function EcranCourant(p: { ecran: Ecran; id: string | null }) {
  const Vue = VUES[p.ecran];
  return Vue ? <Vue id={p.id} /> : <PasEncore ecran={p.ecran} />;
}

export function App(p: { compact: ReadonlySignal<boolean> }) {
  void langue.value;
  if (besoinConnexion.value) return <EcranConnexion surDemonstration={() => void continuerSansCompte()} />;
  const ecran = ecranCourant.value;
  return (
    <div class={"kv-app" + (p.compact.value ? " compact" : "")} id="application">
      <Barre compte={compteBarre.value} ligne={ligneCompte.value} />
      <main class="kv-contenu" id="contenu">
        {espace.value.mode === "demo" && <BandeauDemo />}
        <AlerteEtat />
        <div class="kv-entete">
          {peutRevenir.value && (
            <button type="button" class="kv-retour" id="retour" onClick={retour}>
              <ArrowLeft size={16} aria-hidden="true" />
              {t(TEXTES, "retour")}
            </button>
          )}
          {statutEtat.value === "chargement" && <Chargement />}
        </div>
        {/* A new screen starts afresh; a new id within a screen (a sub-tab, a record) does not. */}
        <EcranCourant key={ecran} ecran={ecran} id={idCourant.value} />
      </main>
    </div>
  );
}
