// The layout every sign-in step shares: a title with its help line, labelled fields, and a form
// that shows the step's message above its submit button.
import type { ComponentChildren } from "preact";
import type { Parcours } from "./parcours";

export function EnTete(p: { titre: string; aide?: string; classeAide?: string }) {
  return (
    <>
      <h1>{p.titre}</h1>
      {p.aide !== undefined && <p class={p.classeAide}>{p.aide}</p>}
    </>
  );
}

export function Champ(p: {
  id: string;
  libelle: string;
  type?: string;
  valeur: string;
  surSaisie: (v: string) => void;
  autocomplete?: string;
  inputMode?: "numeric";
}) {
  return (
    <label class="champ" for={p.id}>
      <span>{p.libelle}</span>
      <input
        id={p.id}
        type={p.type ?? "text"}
        value={p.valeur}
        autocomplete={p.autocomplete}
        inputMode={p.inputMode}
        onInput={(e) => p.surSaisie((e.currentTarget as HTMLInputElement).value)}
      />
    </label>
  );
}

/** The fields, then the step's message, then the submit button (disabled while an action runs). */
export function Formulaire(p: {
  parcours: Parcours;
  surEnvoi: () => Promise<void>;
  idBouton: string;
  bouton: string;
  children: ComponentChildren;
}) {
  const x = p.parcours;
  return (
    <form onSubmit={x.soumettre(p.surEnvoi)}>
      {p.children}
      {x.message}
      <button id={p.idBouton} type="submit" disabled={x.occupe}>
        {p.bouton}
      </button>
    </form>
  );
}
