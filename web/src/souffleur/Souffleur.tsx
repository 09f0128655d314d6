// The prompter page (window "souffleur"): a transparent window that follows its content's size,
// shows itself when the state says it floats, and sends the user's actions to the main window.
import { signal } from "@preact/signals";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { emettreVers, invoke } from "../hote";
import { ecouterDepuis, fenetre } from "../fenetres";
import type { EtatSouffleur } from "./contrat";
import { gaucheRecentree, placeEnDessous } from "./placement";
import { tachesBoutons, VueSouffleur } from "./vue";
import "../ui/theme.css";
import "../fenetres/flottantes.css";
import "./souffleur.css";

export const etat = signal<EtatSouffleur | null>(null);
/** Room below the window, for panels that unfold downwards. */
export const placeDessous = signal<number | null>(null);
const clavier = signal(false);

let flottant = false;
let derniereLargeur: number | null = null;
let derniereTaille = "";
let file: Promise<unknown> = Promise.resolve();

function enFile(f: () => Promise<unknown>): void {
  file = file.then(f).catch(() => {});
}

/** An action of the user: keyboard mode goes to the host, the rest to the main window. */
export function agir(action: { type: string; [cle: string]: unknown }): void {
  if (action.type === "clavier") {
    clavier.value = action.actif === true;
    invoke("souffleur_clavier", { actif: action.actif === true }).catch(() => {});
    return;
  }
  emettreVers("principale", "souffleur:action", action).catch(() => {});
}

async function mesurerPlace(): Promise<void> {
  const [e, m] = await Promise.all([fenetre.etat(), fenetre.moniteur()]);
  if (e && m) placeDessous.value = placeEnDessous(e.position.y, m);
}

/** The rendered content reports its size: keep its centre, take its size, show when floating. */
export function tailleContenu(largeur: number, hauteur: number): void {
  const cle = `${largeur}x${hauteur}:${flottant}`;
  if (cle === derniereTaille) return;
  derniereTaille = cle;
  const avant = derniereLargeur;
  derniereLargeur = largeur;
  enFile(async () => {
    if (avant !== null && avant !== largeur) {
      const e = await fenetre.etat().catch(() => null);
      if (e) await fenetre.position(Math.round(gaucheRecentree(e.position.x, avant, largeur)), e.position.y).catch(() => {});
    }
    await fenetre.taille(largeur, hauteur).catch(() => {});
    if (flottant) await fenetre.montrer().catch(() => {});
  });
}

export function demarrerSouffleur(): void {
  document.documentElement.classList.add("flottante");
  ecouterDepuis<EtatSouffleur | null>("souffleur:etat", "principale", (e) => {
    flottant = !!e?.flottant;
    etat.value = e;
  });
  ecouterDepuis("fenetre:deplacee", "", () => void mesurerPlace().catch(() => {}));
  ecouterDepuis("fenetre:echelle", "", () => void mesurerPlace().catch(() => {}));
  void mesurerPlace().catch(() => {});
  emettreVers("principale", "souffleur:action", { type: "pret" }).catch(() => {});
}

function mesurer(el: HTMLElement | null): void {
  if (!el) return;
  const r = el.getBoundingClientRect();
  const l = Math.ceil(r.width);
  const h = Math.ceil(r.height);
  if (l > 1 && h > 1) tailleContenu(l, h);
}

/** Ctrl+1..3 (or Ctrl+Alt+1..3, as the state says) ask for the help of that button. */
export function raccourciAide(ev: KeyboardEvent, e: EtatSouffleur | null): boolean {
  if (!e || (e.etat !== "enCours" && e.etat !== "pause") || !ev.ctrlKey || ev.shiftKey || ev.metaKey) return false;
  const alt = e.touches[0]?.startsWith("Ctrl+Alt+") ?? false;
  if (ev.altKey !== alt) return false;
  const i = ["Digit1", "Digit2", "Digit3"].indexOf(ev.code);
  const tache = (["objection", "questions", "recap"] as const)[i];
  if (!tache || !tachesBoutons(e).includes(tache)) return false;
  agir({ type: "demander", tache, texte: "" });
  return true;
}

export function Souffleur() {
  const ref = useRef<HTMLDivElement>(null);
  // A hidden window's page gets no resize observations: measure after every render as well.
  useLayoutEffect(() => mesurer(ref.current));
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const o = new ResizeObserver(() => mesurer(el));
    o.observe(el);
    const touche = (ev: KeyboardEvent) => {
      if (raccourciAide(ev, etat.value)) ev.preventDefault();
    };
    document.addEventListener("keydown", touche);
    return () => {
      o.disconnect();
      document.removeEventListener("keydown", touche);
    };
  }, []);
  const e = etat.value;
  const style = e?.style;
  // The chosen theme wins over the desktop's.
  useEffect(() => {
    const html = document.documentElement;
    if (style && style.theme !== "auto") html.dataset.kvTheme = style.theme;
    else delete html.dataset.kvTheme;
  }, [style?.theme]);
  return (
    <div
      ref={ref}
      class={`souffleur kv-souffleur taille-${style?.tailleTexte ?? "moyen"}${style?.uneLigne ? " une-ligne" : ""}`}
      style={{
        "--kv-souffleur-opacite": `${style?.opacite ?? 100}%`,
        zoom: style && style.echelle !== 1 ? String(style.echelle) : undefined,
      }}
    >
      <VueSouffleur e={e} agir={agir} clavier={clavier.value} />
    </div>
  );
}
