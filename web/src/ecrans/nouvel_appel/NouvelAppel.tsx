// Preparing a call: who, what kind, what for, how; then start it, or start the demonstration.
import { useState } from "preact/hooks";
import type { Brouillon, CycleAppel } from "../../appel/cycle";
import { catalogue, etat, typesAppel, type Libelle } from "../../etat";
import { t } from "../../i18n";
import { TEXTES } from "./textes";
import "./nouvel_appel.css";

export interface ProprietesNouvelAppel {
  c: CycleAppel;
  /** The contact to call, when the screen was opened from one. */
  contactId: string | null;
  /** The call started (or was already running): show it. */
  versAppel: () => void;
  /** Shows the prepared call (its brief and flow) before starting it; the draft is handed over. */
  versPret?: (b: Brouillon) => void;
  /** A draft prepared earlier, taken up again when coming back to change it. */
  initial?: Brouillon | null;
}

function liste(nom: string): Libelle[] {
  const v = catalogue.value?.[nom];
  return Array.isArray(v) ? v.filter((x): x is Libelle => !!x && typeof x.id === "string") : [];
}

export function NouvelAppel({ c, contactId, versAppel, versPret, initial }: ProprietesNouvelAppel) {
  const e = etat.value;
  const contacts = e.contacts;
  const types = typesAppel.value;
  const [b, setB] = useState<Brouillon>(() => ({
    contactId: contacts.some((x) => x.id === contactId) ? contactId : null,
    type: types[0]?.id ?? "decouverte",
    objectif: "",
    methode: typeof e.reglages.methode === "string" ? e.reglages.methode : "aucune",
    langue: typeof e.reglages.langue === "string" ? e.reglages.langue : "fr",
    source: "micro+mac",
    ...(initial && (contactId === null || initial.contactId === contactId) ? initial : {}),
  }));
  const [attente, setAttente] = useState(false);
  const changer = (patch: Partial<Brouillon>) => setB((x) => ({ ...x, ...patch }));
  const type = types.find((x) => x.id === b.type);

  if (c.actif.value && !attente)
    return (
      <main class="nouvel-appel">
        <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
        <p>{t(TEXTES, "enCours")}</p>
        <button type="button" class="kv-bouton principal" onClick={versAppel}>
          {t(TEXTES, "revenir")}
        </button>
      </main>
    );

  // The call screen shows the connection while the call starts (with a cancel), and a failure's reason.
  const demarrer = (demo: boolean) => {
    if (attente) return;
    setAttente(true);
    void c.demarrer({ ...b, objectif: b.objectif?.trim() }, demo).finally(() => setAttente(false));
    versAppel();
  };

  return (
    <main class="nouvel-appel">
      <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
      {c.erreur.value && !c.actif.value && (
        <p class="kv-message erreur" role="alert">
          {c.erreur.value}
        </p>
      )}
      <form
        class="kv-carte nouvel-appel-formulaire"
        onSubmit={(ev) => {
          ev.preventDefault();
          demarrer(false);
        }}
      >
        <label class="kv-champ">
          <span>{t(TEXTES, "contact")}</span>
          <select value={b.contactId ?? ""} onChange={(ev) => changer({ contactId: ev.currentTarget.value || null })}>
            <option value="">{t(TEXTES, "sansContact")}</option>
            {contacts.map((x) => (
              <option key={x.id} value={x.id}>
                {[x.prenom, x.nom].filter(Boolean).join(" ") || x.societe || x.id}
                {x.societe && (x.prenom || x.nom) ? ` — ${x.societe}` : ""}
              </option>
            ))}
          </select>
        </label>
        <label class="kv-champ">
          <span>{t(TEXTES, "type")}</span>
          <select value={b.type} onChange={(ev) => changer({ type: ev.currentTarget.value })}>
            {types.map((x) => (
              <option key={x.id} value={x.id}>
                {x.label}
              </option>
            ))}
          </select>
        </label>
        <label class="kv-champ">
          <span>{t(TEXTES, "objectif")}</span>
          <input
            value={b.objectif}
            maxLength={500}
            placeholder={typeof type?.objectif === "string" ? type.objectif : ""}
            onInput={(ev) => changer({ objectif: ev.currentTarget.value })}
          />
          <small class="kv-discret">{t(TEXTES, "objectifAide")}</small>
        </label>
        <label class="kv-champ">
          <span>{t(TEXTES, "methode")}</span>
          <select value={b.methode} onChange={(ev) => changer({ methode: ev.currentTarget.value })}>
            {liste("METHODES").map((x) => (
              <option key={x.id} value={x.id}>
                {x.label}
              </option>
            ))}
          </select>
        </label>
        <label class="kv-champ">
          <span>{t(TEXTES, "langue")}</span>
          <select value={b.langue} onChange={(ev) => changer({ langue: ev.currentTarget.value })}>
            {liste("LANGUES").map((x) => (
              <option key={x.id} value={x.id}>
                {x.label}
              </option>
            ))}
          </select>
        </label>
        <fieldset class="kv-champ nouvel-appel-source">
          <legend>{t(TEXTES, "source")}</legend>
          {(["micro+mac", "micro"] as const).map((s) => (
            <label key={s}>
              <input type="radio" name="source" checked={b.source === s} onChange={() => changer({ source: s })} />{" "}
              {t(TEXTES, s === "micro" ? "sourceMicro" : "sourceDeux")}
            </label>
          ))}
        </fieldset>
        <div class="nouvel-appel-boutons">
          <button type="submit" class="kv-bouton principal" disabled={attente}>
            {t(TEXTES, "demarrer")}
          </button>
          {versPret && (
            <button
              type="button"
              class="kv-bouton"
              disabled={attente}
              onClick={() => versPret({ ...b, objectif: b.objectif?.trim() })}
            >
              {t(TEXTES, "preparer")}
            </button>
          )}
        </div>
      </form>
      <section class="kv-carte">
        <p class="kv-discret">{t(TEXTES, "demoAide")}</p>
        <button type="button" class="kv-bouton" disabled={attente} onClick={() => demarrer(true)}>
          {t(TEXTES, "demo")}
        </button>
      </section>
    </main>
  );
}
