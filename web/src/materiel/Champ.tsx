// A labelled field of the material forms with its message when refused; lists take one entry per line.
import { useEffect, useRef } from "preact/hooks";
import { langue } from "../i18n";
import type { Message } from "./materiel";

export function Champ(p: {
  nom: string;
  libelle: string;
  valeur: string;
  changer: (v: string) => void;
  erreur?: Message;
  lignes?: number;
  aide?: string;
  prefixe: string;
}) {
  const id = `${p.prefixe}-${p.nom}`;
  const commun = {
    id,
    "data-champ": p.nom,
    value: p.valeur,
    "aria-invalid": !!p.erreur,
    "aria-describedby": p.erreur ? `${id}-erreur` : p.aide ? `${id}-aide` : undefined,
    onInput: (e: Event) => p.changer((e.currentTarget as HTMLInputElement).value),
  };
  return (
    <label class="kv-champ" for={id}>
      <span>{p.libelle}</span>
      {p.lignes ? <textarea rows={p.lignes} {...commun} /> : <input type="text" {...commun} />}
      {p.aide && !p.erreur && (
        <span class="kv-discret" id={`${id}-aide`}>
          {p.aide}
        </span>
      )}
      {p.erreur && (
        <span class="kv-erreur-champ" id={`${id}-erreur`}>
          {p.erreur[langue.value]}
        </span>
      )}
    </label>
  );
}

/** When the editor closes, the keyboard goes back to the button that opens one. */
export function useRetourFocus(ouvert: boolean) {
  const bouton = useRef<HTMLButtonElement>(null);
  const avant = useRef(ouvert);
  useEffect(() => {
    if (avant.current && !ouvert) bouton.current?.focus();
    avant.current = ouvert;
  }, [ouvert]);
  return bouton;
}
