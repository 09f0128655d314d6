// The call list's search and filters.
import { useMemo } from "preact/hooks";
import { typesAppel } from "../../etat";
import type { FiltreScore, LigneAppel, Periode } from "../../etat/selecteurs";
import { t } from "../../i18n";
import { changerFiltre, filtresActifs, filtresAppels } from "./choixFiltres";
import { TEXTES } from "./textes";

const PERIODES: Periode[] = ["tout", "aujourdhui", "7j", "30j", "90j"];
const SCORES: FiltreScore[] = ["tous", "note", "nonNote"];

/** The types the calls actually use, in the catalogue's order, unknown ones last. */
function typesPresents(lignes: LigneAppel[]): { id: string; label: string }[] {
  const ids = new Set<string>();
  for (const l of lignes) if (typeof l.appel.type === "string" && l.appel.type) ids.add(l.appel.type);
  const connus = typesAppel.value.filter((x) => ids.has(x.id)).map((x) => ({ id: x.id, label: x.label }));
  const inconnus = [...ids].filter((id) => !connus.some((x) => x.id === id)).map((id) => ({ id, label: id }));
  return [...connus, ...inconnus];
}

export function Filtres(p: { lignes: LigneAppel[] }) {
  const f = filtresAppels.value;
  const catalogue = typesAppel.value;
  const types = useMemo(() => typesPresents(p.lignes), [p.lignes, catalogue]);
  return (
    <div class="kv-appels-filtres" role="search">
      <label class="kv-champ kv-appels-recherche">
        {t(TEXTES, "recherche")}
        <input
          type="search"
          id="recherche-appels"
          placeholder={t(TEXTES, "rechercheIndice")}
          value={f.texte}
          onInput={(e) => changerFiltre({ texte: e.currentTarget.value })}
        />
      </label>
      <label class="kv-champ">
        {t(TEXTES, "type")}
        <select id="filtre-type" value={f.type} onChange={(e) => changerFiltre({ type: e.currentTarget.value })}>
          <option value="">{t(TEXTES, "tousTypes")}</option>
          {types.map((x) => (
            <option key={x.id} value={x.id}>
              {x.label}
            </option>
          ))}
        </select>
      </label>
      <label class="kv-champ">
        {t(TEXTES, "periode")}
        <select
          id="filtre-periode"
          value={f.periode}
          onChange={(e) => changerFiltre({ periode: e.currentTarget.value as Periode })}
        >
          {PERIODES.map((x) => (
            <option key={x} value={x}>
              {t(TEXTES, x)}
            </option>
          ))}
        </select>
      </label>
      <label class="kv-champ">
        {t(TEXTES, "score")}
        <select
          id="filtre-score"
          value={f.score}
          onChange={(e) => changerFiltre({ score: e.currentTarget.value as FiltreScore })}
        >
          {SCORES.map((x) => (
            <option key={x} value={x}>
              {t(TEXTES, x)}
            </option>
          ))}
        </select>
      </label>
      {filtresActifs(f) ? <BoutonEffacer /> : null}
    </div>
  );
}

export function BoutonEffacer() {
  return (
    <button
      type="button"
      class="kv-bouton kv-appels-effacer"
      onClick={() => changerFiltre({ texte: "", type: "", periode: "tout", score: "tous" })}
    >
      {t(TEXTES, "effacer")}
    </button>
  );
}
