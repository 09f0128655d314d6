// The small form that adds a contact to the pipeline: names, company, ways to reach them, stage and
// value. Bad fields keep the form open with their message; nothing is added until all are right.
import { useEffect, useRef, useState } from "preact/hooks";
import { creerContact, lireNombre, type Erreurs } from "../../etat/contacts";
import type { Contact } from "../../etat/types";
import { t } from "../../i18n";
import type { Etape } from "./Carte";
import { dire, TEXTES } from "./textes";

const CHAMPS = ["prenom", "nom", "societe", "email", "tel"] as const;
type Saisie = Record<(typeof CHAMPS)[number] | "valeur" | "etape", string>;

export function NouveauContact(p: { etapes: Etape[]; surCree: (c: Contact) => void; surAnnuler: () => void }) {
  const [s, setS] = useState<Saisie>({
    prenom: "",
    nom: "",
    societe: "",
    email: "",
    tel: "",
    valeur: "",
    etape: p.etapes[0]?.id ?? "",
  });
  const [erreurs, setErreurs] = useState<Erreurs>({});
  const premier = useRef<HTMLInputElement>(null);
  const formulaire = useRef<HTMLFormElement>(null);
  useEffect(() => premier.current?.focus(), []);
  // After a refused submit, the keyboard lands on the first field to correct.
  useEffect(() => formulaire.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus(), [erreurs]);

  const lier = (k: keyof Saisie) => ({
    value: s[k],
    onInput: (e: Event) => setS({ ...s, [k]: (e.currentTarget as HTMLInputElement).value }),
  });

  const envoyer = (e: Event) => {
    e.preventDefault();
    const valeur = lireNombre(s.valeur);
    const r = creerContact(
      {
        prenom: s.prenom,
        nom: s.nom,
        societe: s.societe,
        email: s.email,
        tel: s.tel,
        etape: s.etape || undefined,
        valeur: valeur ?? 0,
      },
      p.etapes.map((x) => x.id),
    );
    if (r.ok) p.surCree(r.valeur);
    else setErreurs(r.erreurs);
  };

  const champ = (k: (typeof CHAMPS)[number], type = "text", auto?: string) => (
    <label class="kv-champ">
      <span>{t(TEXTES, k)}</span>
      <input
        ref={k === "prenom" ? premier : undefined}
        type={type}
        data-champ={k}
        autocomplete={auto}
        aria-invalid={!!erreurs[k]}
        aria-describedby={erreurs[k] ? `nouveau-${k}-erreur` : undefined}
        {...lier(k)}
      />
      {erreurs[k] && (
        <span class="kv-erreur-champ" id={`nouveau-${k}-erreur`}>
          {dire(erreurs[k])}
        </span>
      )}
    </label>
  );

  return (
    <form
      ref={formulaire}
      class="kv-carte nouveau-contact"
      aria-label={t(TEXTES, "formTitre")}
      onSubmit={envoyer}
      onKeyDown={(e) => {
        if (e.key === "Escape") p.surAnnuler();
      }}
      noValidate
    >
      <h2>{t(TEXTES, "formTitre")}</h2>
      <div class="grille">
        {champ("prenom", "text", "off")}
        {champ("nom", "text", "off")}
        {champ("societe", "text", "off")}
        {champ("email", "email", "off")}
        {champ("tel", "tel", "off")}
        <label class="kv-champ">
          <span>{t(TEXTES, "etape")}</span>
          <select data-champ="etape" {...lier("etape")}>
            {p.etapes.map((x) => (
              <option key={x.id} value={x.id}>
                {x.label}
              </option>
            ))}
          </select>
        </label>
        <label class="kv-champ">
          <span>{t(TEXTES, "valeur")}</span>
          <input type="text" inputMode="decimal" data-champ="valeur" aria-invalid={!!erreurs.valeur} {...lier("valeur")} />
          {erreurs.valeur && <span class="kv-erreur-champ">{dire(erreurs.valeur)}</span>}
        </label>
      </div>
      {Object.keys(erreurs).length > 0 && (
        <p class="kv-message erreur" role="alert">
          {t(TEXTES, "corriger")}
        </p>
      )}
      <div class="actions">
        <button type="submit" class="kv-bouton principal" data-action="creer">
          {t(TEXTES, "creer")}
        </button>
        <button type="button" class="kv-bouton" onClick={() => p.surAnnuler()}>
          {t(TEXTES, "annuler")}
        </button>
      </div>
    </form>
  );
}
