// The live call in the main window: its state and clock, pause and end, the live transcript of both
// sides, the help, the notes; the recap once it has ended.
import { useEffect } from "preact/hooks";
import type { CycleAppel, Tache } from "../../appel/cycle";
import { t } from "../../i18n";
import { horodatage, TranscriptVue } from "../../transcription";
import { Aides } from "./Aides";
import { Fin } from "./Fin";
import { Notes } from "./Notes";
import { TEXTES } from "./textes";
import "./en_appel.css";

export interface ProprietesEnAppel {
  c: CycleAppel;
  nouvelAppel: () => void;
  voirAnalyse: (appelId: string | null) => void;
}

const TOUCHES: Tache[] = ["objection", "questions", "recap"];

/** Ctrl+1 to Ctrl+3 ask for help while a call runs (neither Alt nor Shift). */
function useRaccourcis(c: CycleAppel): void {
  useEffect(() => {
    const f = (e: KeyboardEvent) => {
      if (e.defaultPrevented || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
      const n = /^Digit([1-3])$/.exec(e.code)?.[1] ?? (/^[1-3]$/.test(e.key) ? e.key : null);
      if (!n || !["enCours", "pause"].includes(c.etat.value)) return;
      e.preventDefault();
      void c.demander(TOUCHES[Number(n) - 1]);
    };
    window.addEventListener("keydown", f);
    return () => window.removeEventListener("keydown", f);
  }, [c]);
}

export function EnAppel({ c, nouvelAppel, voirAnalyse }: ProprietesEnAppel) {
  useRaccourcis(c);
  const etat = c.etat.value;
  if (etat === "inactif")
    return (
      <main class="en-appel">
        <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
        {c.erreur.value && (
          <p class="kv-message erreur" role="alert">
            {c.erreur.value}
          </p>
        )}
        <p class="kv-vide">{t(TEXTES, "aucunAppel")}</p>
        <button type="button" class="kv-bouton principal" onClick={nouvelAppel}>
          {t(TEXTES, "nouvelAppel")}
        </button>
      </main>
    );
  const titre = etat === "termine" ? "titreFini" : etat === "connexion" ? "titreConnexion" : "titre";
  const cx = c.connexion.value;
  return (
    <main class="en-appel">
      <header class="en-appel-tete">
        <h1 class="kv-titre-ecran">{t(TEXTES, titre)}</h1>
        <span class="en-appel-chrono" role="timer" aria-label={t(TEXTES, "chrono")}>
          {horodatage(c.secondes.value * 1000)}
        </span>
        {etat === "pause" && <span class="kv-badge">{t(TEXTES, "enPause")}</span>}
        {cx !== "inactif" && (
          <span class={`kv-badge en-appel-cx ${cx}`} role="status">
            {t(TEXTES, `cx_${cx}`)}
          </span>
        )}
        <div class="en-appel-commandes">
          {etat === "enCours" && (
            <button type="button" class="kv-bouton" onClick={() => c.pause()}>
              {t(TEXTES, "pause")}
            </button>
          )}
          {etat === "pause" && (
            <button type="button" class="kv-bouton" onClick={() => c.reprendre()}>
              {t(TEXTES, "reprendre")}
            </button>
          )}
          {(etat === "enCours" || etat === "pause") && (
            <button type="button" class="kv-bouton" onClick={() => c.marquerMoment()}>
              {t(TEXTES, "moment")}
            </button>
          )}
          {etat !== "termine" && (
            <button type="button" class="kv-bouton danger" onClick={() => void c.terminer()}>
              {t(TEXTES, etat === "connexion" ? "annuler" : "terminer")}
            </button>
          )}
        </div>
      </header>
      {c.erreur.value && (
        <p class="kv-message erreur" role="alert">
          {c.erreur.value}{" "}
          <button type="button" class="kv-bouton" onClick={() => (c.erreur.value = null)}>
            {t(TEXTES, "fermer")}
          </button>
        </p>
      )}
      {c.annonce.value && <p role="status">{c.annonce.value}</p>}
      {c.alerteOubli.value && (
        <div class="kv-carte en-appel-oubli" role="alertdialog" aria-label={c.alerteOubli.value.titre}>
          <p>
            <strong>{c.alerteOubli.value.titre}</strong>
          </p>
          <p>{c.alerteOubli.value.detail}</p>
          <p class="kv-discret">{c.alerteOubli.value.compteARebours}</p>
          <button type="button" class="kv-bouton principal" onClick={() => c.continuerOubli()}>
            {t(TEXTES, "continuer")}
          </button>{" "}
          <button type="button" class="kv-bouton danger" onClick={() => void c.terminer()}>
            {t(TEXTES, "terminer")}
          </button>
        </div>
      )}
      {etat === "termine" && (
        <Fin
          c={c}
          voirAnalyse={() => voirAnalyse(c.appelId.value)}
          fermer={() => {
            c.reinitialiser();
            nouvelAppel();
          }}
        />
      )}
      <div class="en-appel-grille">
        <section class="kv-carte en-appel-transcript" aria-labelledby="en-appel-transcript-titre">
          <h2 id="en-appel-transcript-titre">{t(TEXTES, "transcript")}</h2>
          <TranscriptVue
            transcript={c.transcript}
            etat={{
              etat: cx === "reconnexion" || cx === "coupee" ? cx : "ouvert",
              message: c.erreur.value ?? undefined,
            }}
          />
        </section>
        <div class="en-appel-cote">
          {etat !== "termine" && <Aides c={c} />}
          <Notes c={c} />
        </div>
      </div>
    </main>
  );
}
