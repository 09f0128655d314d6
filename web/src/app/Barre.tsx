// The sidebar: the main sections, then the settings (and the admin console for operators), the
// account line and the version.
import { LoaderCircle, LogOut, UserRound } from "lucide-preact";
import { langue, t } from "../i18n";
import { aller, sectionCourante, sectionsBarre, type Section } from "../navigation";
import type { CompteBarre } from "../navigation/sections";
import { IndicateurSynchro } from "../synchro";
import type { LigneCompte } from "./compte";
import { quitterLaDemo, sortieDemoEnCours } from "./demo";
import { Icone } from "./icones";
import { remplir, TEXTES } from "./textes";

function BoutonSection(p: { s: Section; actif: boolean }) {
  const { s } = p;
  const raccourci = s.raccourci ? remplir(t(TEXTES, "raccourci"), s.raccourci) : null;
  // Collapsed to icons the title is not shown, so the tooltip starts with it.
  const bulle = [s.titre, s.aide, raccourci].filter(Boolean).join("\n");
  return (
    <li>
      <button
        type="button"
        class={"kv-section" + (p.actif ? " actif" : "")}
        data-section={s.id}
        aria-current={p.actif ? "page" : undefined}
        aria-describedby={s.aide ? `aide-${s.id}` : undefined}
        aria-keyshortcuts={s.raccourci ? s.raccourci.replace("Ctrl", "Control") : undefined}
        title={bulle}
        onClick={() => aller(s.cible)}
      >
        <Icone nom={s.icone} />
        <span class="kv-section-titre">{s.titre}</span>
        {s.raccourci && (
          <kbd class="kv-raccourci" aria-hidden="true">
            {s.raccourci}
          </kbd>
        )}
      </button>
      {s.aide && (
        <span id={`aide-${s.id}`} hidden>
          {s.aide}
        </span>
      )}
    </li>
  );
}

function Compte(p: { ligne: LigneCompte }) {
  const l = p.ligne;
  if (l.genre === "demo") {
    const occupe = sortieDemoEnCours.value;
    return (
      <button
        type="button"
        id="compte-demo"
        class="kv-compte demo"
        title={t(TEXTES, "demoQuitterAide")}
        disabled={occupe}
        aria-busy={occupe}
        onClick={() => void quitterLaDemo()}
      >
        {occupe ? <LoaderCircle class="kv-tourne" size={18} aria-hidden="true" /> : <LogOut size={18} aria-hidden="true" />}
        <span class="kv-compte-texte">{t(TEXTES, "demoQuitter")}</span>
      </button>
    );
  }
  if (l.genre === "connecte")
    return (
      <button
        type="button"
        id="compte"
        class="kv-compte"
        title={remplir(t(TEXTES, "compte"), l.email)}
        onClick={() => aller("reglages", "compte")}
      >
        <span class="kv-avatar" aria-hidden="true">
          {(l.email.trim()[0] ?? "?").toUpperCase()}
        </span>
        <span class="kv-compte-texte">{l.email}</span>
      </button>
    );
  return (
    <button type="button" id="se-connecter" class="kv-compte" onClick={() => aller("reglages", "compte")}>
      <UserRound size={18} aria-hidden="true" />
      <span class="kv-compte-texte">{t(TEXTES, "seConnecter")}</span>
    </button>
  );
}

/** Up and down arrows move between the sections, Home and End to the first and last. */
function surTouche(e: KeyboardEvent) {
  const nav = e.currentTarget as HTMLElement;
  const boutons = [...nav.querySelectorAll<HTMLButtonElement>(".kv-section")];
  const i = boutons.indexOf(document.activeElement as HTMLButtonElement);
  if (i < 0 || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  const j =
    e.key === "ArrowDown"
      ? (i + 1) % boutons.length
      : e.key === "ArrowUp"
        ? (i - 1 + boutons.length) % boutons.length
        : e.key === "Home"
          ? 0
          : e.key === "End"
            ? boutons.length - 1
            : -1;
  if (j < 0) return;
  e.preventDefault();
  boutons[j].focus();
}

export function Barre(p: { compte: CompteBarre; ligne: LigneCompte }) {
  void langue.value; // the titles follow the interface language
  const { principales, dessous } = sectionsBarre(p.compte);
  const actif = sectionCourante.value;
  return (
    <nav class="kv-barre" aria-label={t(TEXTES, "navigation")} onKeyDown={surTouche}>
      <div class="kv-marque">
        <span class="kv-logo" aria-hidden="true">
          K
        </span>
        <span class="kv-marque-nom">Kestrava</span>
      </div>
      <ul class="kv-sections">
        {principales.map((s) => (
          <BoutonSection key={s.id} s={s} actif={s.id === actif} />
        ))}
      </ul>
      <div class="kv-barre-pied">
        <ul class="kv-sections">
          {dessous.map((s) => (
            <BoutonSection key={s.id} s={s} actif={s.id === actif} />
          ))}
        </ul>
        <Compte ligne={p.ligne} />
        {p.ligne.genre === "connecte" && <IndicateurSynchro surClic={() => aller("reglages", "compte")} />}
        <p class="kv-version" title={remplir(t(TEXTES, "version"), __KV_VERSION__)}>
          <span id="version">{__KV_VERSION__}</span>
        </p>
      </div>
    </nav>
  );
}
