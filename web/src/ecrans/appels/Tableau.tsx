// The call rows: a window of the filtered list, opened by click or Enter, arrows to move.
import { libelle } from "../../etat";
import { formaterDuree, nomContact, type Jour, type LigneAppel } from "../../etat/selecteurs";
import { t } from "../../i18n";
import { aller } from "../../navigation";
import { BadgeScore, libelleStatut, quand } from "./format";
import { TEXTES } from "./textes";

function surTouche(e: KeyboardEvent, id: string): void {
  const ligne = e.currentTarget as HTMLElement;
  const vers = (x: Element | null) => {
    if (x instanceof HTMLElement) {
      e.preventDefault();
      x.focus();
    }
  };
  if (e.key === "Enter") {
    e.preventDefault();
    aller("ficheAppel", id);
  } else if (e.key === "ArrowDown") vers(ligne.nextElementSibling);
  else if (e.key === "ArrowUp") vers(ligne.previousElementSibling);
  else if (e.key === "Home") vers(ligne.parentElement!.firstElementChild);
  else if (e.key === "End") vers(ligne.parentElement!.lastElementChild);
}

export function Tableau(p: { lignes: LigneAppel[]; jour: Jour }) {
  return (
    <table class="kv-appels-table">
      <caption class="kv-discret">{t(TEXTES, "aide")}</caption>
      <thead>
        <tr>
          <th scope="col">{t(TEXTES, "colDate")}</th>
          <th scope="col">{t(TEXTES, "colContact")}</th>
          <th scope="col">{t(TEXTES, "colType")}</th>
          <th scope="col" class="nombre">
            {t(TEXTES, "colDuree")}
          </th>
          <th scope="col" class="nombre">
            {t(TEXTES, "colScore")}
          </th>
          <th scope="col">{t(TEXTES, "colStatut")}</th>
        </tr>
      </thead>
      <tbody>
        {p.lignes.map((l) => (
          <Ligne key={l.appel.id} l={l} jour={p.jour} />
        ))}
      </tbody>
    </table>
  );
}

function Ligne(p: { l: LigneAppel; jour: Jour }) {
  const { appel, contact } = p.l;
  const nom = nomContact(contact);
  const societe = contact?.societe?.trim();
  const titre = appel.titre?.trim();
  const sous = [nom && societe !== nom ? societe : "", titre].filter(Boolean).join(" · ");
  const ouvrir = () => aller("ficheAppel", appel.id);
  return (
    <tr tabIndex={0} data-id={appel.id} onClick={ouvrir} onKeyDown={(e) => surTouche(e, appel.id)}>
      <td class="date">{quand(p.l.t, p.l.jour, p.jour)}</td>
      <td>
        <div class="contact">
          <span class={nom ? "nom" : "nom kv-discret"}>{nom || t(TEXTES, "sansContact")}</span>
          {sous ? <span class="kv-discret">{sous}</span> : null}
        </div>
      </td>
      <td>{libelle("TYPES_APPEL", appel.type)}</td>
      <td class="nombre">{formaterDuree(appel.duree)}</td>
      <td class="nombre">
        <BadgeScore score={p.l.score} />
      </td>
      <td class={`statut ${typeof appel.statut === "string" ? appel.statut : ""}`}>{libelleStatut(appel.statut)}</td>
    </tr>
  );
}
