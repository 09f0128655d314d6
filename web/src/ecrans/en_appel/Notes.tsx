// Notes and marked moments of the call.
import { useState } from "preact/hooks";
import type { CycleAppel } from "../../appel/cycle";
import { remplir } from "../../appel/textes";
import { t } from "../../i18n";
import { horodatage } from "../../transcription";
import { TEXTES } from "./textes";

export function Notes({ c }: { c: CycleAppel }) {
  const [texte, setTexte] = useState("");
  const actif = c.etat.value === "enCours" || c.etat.value === "pause";
  const ajouter = (e: Event) => {
    e.preventDefault();
    if (c.ajouterNote(texte)) setTexte("");
  };
  return (
    <section class="kv-carte en-appel-notes" aria-labelledby="en-appel-notes-titre">
      <h2 id="en-appel-notes-titre">{t(TEXTES, "notes")}</h2>
      <form onSubmit={ajouter} class="en-appel-libre">
        <label class="kv-champ">
          <span>{t(TEXTES, "noteEtiquette")}</span>
          <input value={texte} maxLength={2000} disabled={!actif} onInput={(e) => setTexte(e.currentTarget.value)} />
        </label>
        <button type="submit" class="kv-bouton" disabled={!actif || !texte.trim()}>
          {t(TEXTES, "ajouter")}
        </button>
      </form>
      <ul class="en-appel-notes-liste">
        {c.moments.value.map((m) => (
          <li key={m.id} class="kv-discret">
            {remplir(t(TEXTES, "momentMarque"), horodatage(m.tMs))}
            {m.note ? ` — ${m.note}` : ""}
          </li>
        ))}
        {c.notes.value.map((n) => (
          <li key={n.id}>
            <span class="kv-discret">{horodatage(n.tMs)}</span> {n.texte}{" "}
            {actif && (
              <button type="button" class="kv-bouton" onClick={() => c.retirerNote(n.id)}>
                {t(TEXTES, "retirer")}
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
