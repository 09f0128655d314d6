// Interface language: French by default, English complete. Each feature keeps its own texts as
// { fr, en } pairs and reads them through `t`.
import { signal } from "@preact/signals";

export type Langue = "fr" | "en";

const CLE_PREFERENCE = "kv-langue";

export const langue = signal<Langue>("fr");

export type Textes = Record<string, { fr: string; en: string }>;

/** The text of `cle` in the current language. */
export function t<T extends Textes>(textes: T, cle: keyof T): string {
  return textes[cle][langue.value];
}

/** The launch language (forced by the host) wins over the stored preference; French otherwise. */
export function langueEffective(): Langue {
  if (window.__KV_LANGUE === "en" || window.__KV_LANGUE === "fr") return window.__KV_LANGUE;
  try {
    const p = localStorage.getItem(CLE_PREFERENCE);
    if (p === "en" || p === "fr") return p;
  } catch {
    // Storage may be unavailable; the default applies.
  }
  return "fr";
}

export function memoriserLangue(l: Langue): void {
  langue.value = l;
  try {
    localStorage.setItem(CLE_PREFERENCE, l);
  } catch {
    // Not fatal: the choice holds for this run.
  }
}

/**
 * Every window of the application shares the page's storage: when the main window changes the
 * language, the prompter and the notification panel hear it here and follow at once.
 */
export function suivreLangueDesAutresFenetres(w: Window = window): () => void {
  const ecouter = (e: StorageEvent) => {
    // A launch language decides the start only: the user's switch applies to every window.
    if (e.key !== CLE_PREFERENCE) return;
    if (e.newValue === "fr" || e.newValue === "en") langue.value = e.newValue;
  };
  w.addEventListener("storage", ecouter);
  return () => w.removeEventListener("storage", ecouter);
}
