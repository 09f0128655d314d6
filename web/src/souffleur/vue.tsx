// The prompter's content, from the state the main window sends. Calm when no call runs; during a
// call the current card (guidance, objection, latest help) in large type, the controls around it.
import { useRef, useState } from "preact/hooks";
import { t } from "../i18n";
import { CarteAide } from "./CarteAide";
import { Contexte } from "./Contexte";
import type { EtatSouffleur, TacheAide } from "./contrat";
import { FinAppel } from "./Fin";
import { TEXTES } from "./textes";

export type Agir = (action: { type: string; [cle: string]: unknown }) => void;

/** "m:ss", or "h:mm:ss" from an hour. */
export function chronoTexte(secondes: number): string {
  const s = Math.max(0, Math.floor(secondes));
  const deux = (n: number) => String(n).padStart(2, "0");
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h ? `${h}:${deux(m)}:${deux(s % 60)}` : `${m}:${deux(s % 60)}`;
}

/** The help buttons of the call: every task, or only the recap in meetings and deferred calls. */
export function tachesBoutons(e: EtatSouffleur): TacheAide[] {
  return e.modeAppel.reunion || e.modeAppel.differe ? ["recap"] : ["objection", "questions", "recap"];
}

function Niveau(p: { libelle: string; valeur: number }) {
  const v = Math.round(Math.min(1, Math.max(0, p.valeur || 0)) * 100);
  return (
    <span
      class="kv-souffleur-niveau"
      role="meter"
      aria-label={p.libelle}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={v}
    >
      <span style={{ width: `${v}%` }} />
    </span>
  );
}

/** Keyboard mode: the prompter takes the keyboard only while it is on (to type a question). */
function BoutonClavier(p: { actif: boolean; agir: Agir }) {
  return (
    <button
      type="button"
      class={p.actif ? "actif" : ""}
      aria-pressed={p.actif}
      title={t(TEXTES, "clavier")}
      aria-label={t(TEXTES, "clavier")}
      onClick={() => p.agir({ type: "clavier", actif: !p.actif })}
    >
      ⌨
    </button>
  );
}

function Entete(p: { e: EtatSouffleur; agir: Agir; clavier: boolean }) {
  const { e, agir } = p;
  const pause = e.etat === "pause";
  const connexion = { reconnexion: "reconnexion", coupee: "coupee", differe: "differe" } as const;
  const etatConnexion = e.modeAppel.rattrapage ? "rattrapage" : connexion[e.transcription as keyof typeof connexion];
  return (
    <header class="kv-souffleur-entete">
      <span
        class={`kv-souffleur-chrono${pause ? " pause" : ""}`}
        role="timer"
        aria-label={pause ? t(TEXTES, "enPause") : undefined}
      >
        {chronoTexte(e.chrono)}
      </span>
      <strong class="kv-souffleur-prenom">{e.prenom}</strong>
      <Niveau libelle={t(TEXTES, "vous")} valeur={e.niveaux?.vous} />
      <Niveau libelle={e.prenom} valeur={e.niveaux?.prospect} />
      {e.simule && <span class="kv-badge">{t(TEXTES, "demo")}</span>}
      {e.enregistre && <span class="kv-badge kv-souffleur-rec">● {t(TEXTES, "enregistre")}</span>}
      {e.style.discret && (
        <span class="kv-badge" title={t(TEXTES, "cacheCapture")}>
          ◐
        </span>
      )}
      {etatConnexion && <span class="kv-badge kv-souffleur-alerte">{t(TEXTES, etatConnexion)}</span>}
      <span class="kv-souffleur-espace" />
      <button
        type="button"
        title={t(TEXTES, "moment")}
        aria-label={t(TEXTES, "moment")}
        onClick={() => agir({ type: "moment" })}
      >
        ★
      </button>
      <button
        type="button"
        title={t(TEXTES, pause ? "reprendre" : "pause")}
        aria-label={t(TEXTES, pause ? "reprendre" : "pause")}
        onClick={() => agir({ type: pause ? "reprendre" : "pause" })}
      >
        {pause ? "▶" : "❚❚"}
      </button>
      <button type="button" class="kv-souffleur-terminer" onClick={() => agir({ type: "terminer" })}>
        {t(TEXTES, "terminer")}
      </button>
      <BoutonClavier actif={p.clavier} agir={agir} />
    </header>
  );
}

function Progression(p: { e: EtatSouffleur; agir: Agir }) {
  const { e, agir } = p;
  if (!e.etape && !e.guide && e.propositions.length === 0) return null;
  const [faites, total] = (e.etape?.couvertes ?? "0/0").split("/").map(Number);
  return (
    <div class="kv-souffleur-progression">
      {e.etape && (
        <div class="kv-souffleur-etape">
          <span>
            {t(TEXTES, "etape")} {e.guide ? `${e.guide.numero}/${e.guide.total} · ` : ""}
            <strong>{e.etape.nom}</strong>
            {e.etape.phase && <span class="kv-souffleur-discret"> · {e.etape.phase}</span>}
          </span>
          <progress max={total || 1} value={faites || 0} aria-label={e.etape.couvertes}>
            {e.etape.couvertes}
          </progress>
          <span class="kv-souffleur-discret">{e.etape.couvertes}</span>
          <button
            type="button"
            class={e.guide ? "actif" : ""}
            title={t(TEXTES, e.guide ? "guidageActif" : "guidageInactif")}
            aria-pressed={!!e.guide}
            onClick={() => agir({ type: "basculerGuidage" })}
          >
            {t(TEXTES, "guidage")}
          </button>
        </div>
      )}
      {e.etape?.rappel && (
        <p class="kv-souffleur-discret">
          {t(TEXTES, "reste")} : {e.etape.rappel}
        </p>
      )}
      {e.propositions.map((q) => (
        <div key={q.id} class="kv-souffleur-proposition" title={q.extrait}>
          <span>
            <span class="kv-souffleur-etiquette">{q.libelle}</span> {q.valeur}
          </span>
          <button type="button" onClick={() => agir({ type: "accepterQualification", id: q.id })}>
            {t(TEXTES, "accepter")}
          </button>
          <button type="button" onClick={() => agir({ type: "ignorerQualification", id: q.id })}>
            {t(TEXTES, "ignorer")}
          </button>
        </div>
      ))}
    </div>
  );
}

function Saisie(p: { agir: Agir }) {
  const champ = useRef<HTMLInputElement>(null);
  const [vide, setVide] = useState(true);
  // The typed text goes as a free question, a note of the call, or a request to the assistant.
  const envoyer = (type: "demander" | "note" | "murmur") => {
    const el = champ.current;
    const v = el?.value.trim() ?? "";
    if (!el || !v) return;
    p.agir(type === "demander" ? { type, tache: "libre", texte: v } : { type, texte: v });
    el.value = "";
    setVide(true);
  };
  return (
    <form
      class="kv-souffleur-saisie"
      onSubmit={(ev) => {
        ev.preventDefault();
        envoyer("demander");
      }}
    >
      <input
        ref={champ}
        type="text"
        maxLength={4000}
        aria-label={t(TEXTES, "ecrire")}
        placeholder={t(TEXTES, "ecrire")}
        autoFocus
        onInput={(ev) => setVide(!(ev.target as HTMLInputElement).value.trim())}
        onKeyDown={(ev) => ev.key === "Escape" && p.agir({ type: "clavier", actif: false })}
      />
      <button type="submit" class="kv-bouton principal" disabled={vide}>
        {t(TEXTES, "envoyer")}
      </button>
      <button type="button" class="kv-bouton" disabled={vide} onClick={() => envoyer("note")}>
        {t(TEXTES, "noter")}
      </button>
      <button
        type="button"
        class="kv-bouton"
        disabled={vide}
        title={t(TEXTES, "assistant")}
        onClick={() => envoyer("murmur")}
      >
        Murmur
      </button>
    </form>
  );
}

function EnAppel(p: { e: EtatSouffleur; agir: Agir; clavier: boolean }) {
  const { e, agir } = p;
  const derniere = e.aides.length ? e.aides[e.aides.length - 1] : null;
  const bulle = e.notifications.bulle;
  const uneLigne = e.style.uneLigne;
  return (
    <>
      <Entete e={e} agir={agir} clavier={p.clavier} />
      {e.oubli && (
        <section class="kv-souffleur-oubli" role="alert">
          <strong>{e.oubli.titre}</strong>
          <p>{e.oubli.detail}</p>
          <p class="kv-souffleur-discret">{e.oubli.compteARebours}</p>
          <div class="kv-souffleur-actions">
            <button type="button" class="kv-bouton principal" onClick={() => agir({ type: "oubliContinuer" })}>
              {t(TEXTES, "continuer")}
            </button>
            <button type="button" class="kv-bouton" onClick={() => agir({ type: "oubliTerminer" })}>
              {t(TEXTES, "terminerAppel")}
            </button>
          </div>
        </section>
      )}
      {e.erreur && (
        <p class="kv-message erreur kv-souffleur-ligne">
          <span>{e.erreur}</span>
          <button
            type="button"
            aria-label={t(TEXTES, "effacer")}
            title={t(TEXTES, "effacer")}
            onClick={() => agir({ type: "effacerErreur" })}
          >
            ×
          </button>
        </p>
      )}
      {e.visibleDansPartage && <p class="kv-souffleur-avertissement">{e.visibleDansPartage.conseil}</p>}
      {e.enregistrementAbsent && <p class="kv-souffleur-avertissement">{e.enregistrementAbsent}</p>}
      {e.detection && (
        <section class="kv-souffleur-objection" aria-live="assertive">
          <header>
            <span class="kv-souffleur-etiquette">{t(TEXTES, "objection")}</span>
            <strong>{e.detection.libelle}</strong>
          </header>
          {e.attente && (
            <p class="kv-souffleur-grand">
              <strong>{e.attente.qui}</strong> : « {e.attente.texte} »
            </p>
          )}
          <div class="kv-souffleur-actions">
            {e.attente && (
              <button
                type="button"
                class="kv-bouton principal"
                onClick={() => agir({ type: "demander", tache: "objection", texte: "" })}
              >
                {t(TEXTES, "repondre")}
              </button>
            )}
            <button type="button" class="kv-bouton" onClick={() => agir({ type: "ignorerDetection" })}>
              {t(TEXTES, "ignorer")}
            </button>
          </div>
        </section>
      )}
      {e.guide && !e.detection && (
        <section class={`kv-souffleur-guide ${e.guide.genre}`} aria-live="polite">
          <span class="kv-souffleur-etiquette">{t(TEXTES, e.guide.genre)}</span>
          <p class="kv-souffleur-grand">{e.guide.texte || e.guide.etapeNom}</p>
        </section>
      )}
      {derniere && <CarteAide a={derniere} avis={e.avis} agir={agir} />}
      {bulle && (
        <p class={`kv-souffleur-bulle${bulle.ia ? " ia" : ""}`} role="status">
          {bulle.texte}
        </p>
      )}
      {!uneLigne && e.notifications.rangees.length > 0 && (
        <ul class="kv-souffleur-rangees">
          {e.notifications.rangees.map((n) => (
            <li key={n.id}>{n.texte}</li>
          ))}
        </ul>
      )}
      {!uneLigne && <Progression e={e} agir={agir} />}
      {!uneLigne && <Contexte e={e} agir={agir} />}
      <nav class="kv-souffleur-boutons" aria-label={t(TEXTES, "guidage")}>
        {tachesBoutons(e).map((tache) => {
          const i = ["objection", "questions", "recap"].indexOf(tache);
          return (
            <button
              key={tache}
              type="button"
              class="kv-bouton"
              aria-keyshortcuts={e.touches[i]?.replace("Ctrl", "Control")}
              onClick={() => agir({ type: "demander", tache, texte: "" })}
            >
              {t(TEXTES, tache)} <kbd>{e.touches[i]}</kbd>
            </button>
          );
        })}
        {e.modeAppel.differe && e.modeAppel.partVous !== null && (
          <span class="kv-souffleur-discret">{t(TEXTES, "partVous").replace("{0}", String(e.modeAppel.partVous))}</span>
        )}
        {e.moment && <span class="kv-souffleur-discret">★ {chronoTexte(e.moment.tMs / 1000)}</span>}
      </nav>
      {p.clavier && <Saisie agir={agir} />}
    </>
  );
}

export function VueSouffleur(p: { e: EtatSouffleur | null; agir: Agir; clavier: boolean }) {
  const { e, agir } = p;
  if (e?.fin) return <FinAppel fin={e.fin} agir={agir} />;
  if (e?.etat === "enCours" || e?.etat === "pause") return <EnAppel e={e} agir={agir} clavier={p.clavier} />;
  if (e?.etat === "connexion")
    return (
      <p class="kv-souffleur-progres" role="status">
        {t(TEXTES, "connexion")}
      </p>
    );
  if (e?.enregistrement)
    return (
      <p class="kv-souffleur-progres" role="status">
        {t(TEXTES, "enregistrement")}
      </p>
    );
  return (
    <div class="kv-souffleur-repos">
      <BoutonClavier actif={p.clavier} agir={agir} />
      <strong>Murmur</strong>
      <span class="kv-souffleur-discret" title={t(TEXTES, "pretDetail")}>
        {t(TEXTES, "pret")}
      </span>
      <span class="kv-souffleur-espace" />
      <button type="button" onClick={() => agir({ type: "ouvrirApp" })}>
        {t(TEXTES, "ouvrirApp")}
      </button>
      <button
        type="button"
        title={t(TEXTES, "masquer")}
        aria-label={t(TEXTES, "masquer")}
        onClick={() => agir({ type: "masquer" })}
      >
        –
      </button>
    </div>
  );
}
