// The notification panel page (window "notifications"): the card stack. It hides the window when
// there is no card and sizes it to the stack otherwise; card actions go to the main window.
import { signal } from "@preact/signals";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { emettreVers, invoke } from "../hote";
import { ecouterDepuis } from "../fenetres";
import { t } from "../i18n";
import { lireModele, type ActionCarte, type ModeleCartes } from "./modele";
import "../fenetres/flottantes.css";

const TEXTES = {
  fermer: { fr: "Fermer", en: "Close" },
};

export const modele = signal<ModeleCartes>({ elements: [] });

function agir(a: ActionCarte): void {
  emettreVers("principale", "notifications:action", a).catch(() => {});
}

export function demarrerPanneau(): void {
  document.documentElement.classList.add("flottante");
  ecouterDepuis<unknown>("notifications:etat", "principale", (m) => {
    modele.value = lireModele(m);
    if (modele.value.elements.length === 0) invoke("notifications_masquer").catch(() => {});
  });
  agir({ type: "pret" });
}

let derniere = "";

function mesurer(el: HTMLElement | null): void {
  if (!el) {
    derniere = "";
    return;
  }
  const r = el.getBoundingClientRect();
  const l = Math.ceil(r.width);
  const h = Math.ceil(r.height);
  if (l <= 1 || h <= 1 || `${l}x${h}` === derniere) return;
  derniere = `${l}x${h}`;
  invoke("notifications_afficher", { largeur: l, hauteur: h }).catch(() => {});
}

export function Panneau() {
  const ref = useRef<HTMLDivElement>(null);
  const cartes = modele.value.elements;
  // A hidden window's page gets no resize observations: measure after every render as well.
  useLayoutEffect(() => mesurer(ref.current));
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const o = new ResizeObserver(() => mesurer(el));
    o.observe(el);
    return () => o.disconnect();
  }, [cartes.length > 0]);
  if (cartes.length === 0) return null;
  return (
    <div class="notifications" ref={ref}>
      {cartes.map((c) => (
        <article class="carte" key={c.id} onMouseEnter={() => agir({ type: "survol", id: c.id })}>
          <header>
            <strong>{c.titre}</strong>
            <button type="button" aria-label={t(TEXTES, "fermer")} onClick={() => agir({ type: "fermer", id: c.id })}>
              ×
            </button>
          </header>
          {c.texte && <p>{c.texte}</p>}
          {c.actions && c.actions.length > 0 && (
            <div class="actions">
              {c.actions.map((a) => (
                <button type="button" key={a.type} onClick={() => agir({ type: a.type, id: c.id })}>
                  {a.libelle}
                </button>
              ))}
            </div>
          )}
        </article>
      ))}
    </div>
  );
}
