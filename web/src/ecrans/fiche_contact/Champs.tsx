// Fields edited in place: the typed text is a draft until the field is left or Enter is pressed;
// then it is checked and saved, or kept on screen with its message while the state stays as it was.
// Escape gives back the saved value.
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import type { Message } from "../../etat/contacts";
import { langue, t } from "../../i18n";
import { remplir } from "../crm/textes";
import { TEXTES } from "./textes";

/** Saves a committed text; returns the message to show when it is refused. */
export type Enregistrer = (texte: string) => Message | null;

export function ChampTexte(p: {
  champ: string;
  libelle: string;
  valeur: string;
  enregistrer: Enregistrer;
  type?: string;
  inputMode?: "numeric" | "decimal" | "email" | "tel";
  lignes?: number;
  autre?: ComponentChildren;
}) {
  const [brouillon, setBrouillon] = useState<string | null>(null);
  const [erreur, setErreur] = useState<Message | null>(null);
  const id = `champ-${p.champ.replace(/\W/g, "-")}`;

  // The element's own value: a change may come before the draft's re-render.
  const valider = (texte: string) => {
    if (texte === p.valeur) {
      setBrouillon(null);
      setErreur(null);
      return;
    }
    const e = p.enregistrer(texte);
    setErreur(e);
    setBrouillon(e ? texte : null);
  };
  const commun = {
    id,
    "data-champ": p.champ,
    value: brouillon ?? p.valeur,
    "aria-invalid": !!erreur,
    "aria-describedby": erreur ? `${id}-erreur` : undefined,
    onInput: (e: Event) => setBrouillon((e.currentTarget as HTMLInputElement).value),
    onChange: (e: Event) => valider((e.currentTarget as HTMLInputElement).value),
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key === "Escape" && (brouillon !== null || erreur)) {
        e.stopPropagation();
        setBrouillon(null);
        setErreur(null);
      } else if (e.key === "Enter" && !p.lignes) {
        // WebKit fires no change on Enter in every input type; commit here for all of them.
        e.preventDefault();
        valider((e.currentTarget as HTMLInputElement).value);
      }
    },
  };
  return (
    <div class="kv-champ champ-fiche">
      <label for={id}>{p.libelle}</label>
      {p.lignes ? (
        <textarea rows={p.lignes} {...commun} />
      ) : (
        <input type={p.type ?? "text"} inputMode={p.inputMode} autocomplete="off" {...commun} />
      )}
      {p.autre}
      {erreur && (
        <span class="kv-erreur-champ" id={`${id}-erreur`} role="alert">
          {erreur[langue.value]}
        </span>
      )}
    </div>
  );
}

/** Tags as removable chips and a field that adds one on Enter or a comma. */
export function Etiquettes(p: { tags: string[]; enregistrer: (tags: string[]) => Message | null }) {
  const [saisie, setSaisie] = useState("");
  const [erreur, setErreur] = useState<Message | null>(null);
  const ajouter = (texte: string) => {
    const nouveaux = texte
      .split(",")
      .map((x) => x.trim())
      .filter((x) => x && !p.tags.includes(x));
    if (!nouveaux.length) {
      setSaisie("");
      return;
    }
    const e = p.enregistrer([...p.tags, ...nouveaux]);
    setErreur(e);
    setSaisie(e ? texte : "");
  };
  return (
    <div class="etiquettes">
      <ul aria-label={t(TEXTES, "etiquettes")}>
        {p.tags.length === 0 && <li class="kv-discret">{t(TEXTES, "aucuneEtiquette")}</li>}
        {p.tags.map((tag) => (
          <li key={tag} class="kv-badge" data-tag={tag}>
            {tag}
            <button
              type="button"
              aria-label={remplir(t(TEXTES, "retirerEtiquette"), { tag })}
              onClick={() => setErreur(p.enregistrer(p.tags.filter((x) => x !== tag)))}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
      <label class="kv-champ">
        <span>{t(TEXTES, "ajouterEtiquette")}</span>
        <input
          data-champ="tags"
          value={saisie}
          aria-invalid={!!erreur}
          onInput={(e) => setSaisie(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === ",") {
              e.preventDefault();
              ajouter(e.currentTarget.value);
            }
          }}
          onBlur={(e) => ajouter(e.currentTarget.value)}
        />
        {erreur && (
          <span class="kv-erreur-champ" role="alert">
            {erreur[langue.value]}
          </span>
        )}
      </label>
    </div>
  );
}
