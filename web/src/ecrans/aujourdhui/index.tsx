// The salesperson's day at a glance: meetings, what to follow up, the latest calls and the week.
import type { ComponentChildren, VNode } from "preact";
import { useMemo, useState } from "preact/hooks";
import { etat, libelle, maintenantIso, statutEtat } from "../../etat";
import { appelsTries } from "../../etat/derives";
import {
  aRelancer,
  chiffresSemaine,
  formaterDuree,
  nomContact,
  rendezVousDuJour,
  type ARelancer,
  type Jour,
  type LigneAppel,
} from "../../etat/selecteurs";
import { t } from "../../i18n";
import { aller } from "../../navigation";
import { BadgeScore, heure, jourCourt, jourLong, quand, useJour } from "../appels/format";
import { TEXTES } from "./textes";
import "./aujourdhui.css";

const DERNIERS_APPELS = 5;

function salutation(): string {
  const h = new Date(maintenantIso()).getHours();
  const prenom = etat.value.reglages.commercial?.prenom?.trim();
  const mot = t(TEXTES, h < 12 ? "matin" : h < 18 ? "apresMidi" : "soir");
  return prenom ? mot + t(TEXTES, "avantPrenom") + prenom : mot;
}

export function EcranAujourdhui(_: { id: string | null }) {
  const jour = useJour();
  if (statutEtat.value === "chargement") {
    return (
      <p class="kv-vide" role="status">
        {t(TEXTES, "chargement")}
      </p>
    );
  }
  return (
    <div class="kv-aujourdhui">
      <header class="kv-aujourdhui-tete">
        <div>
          <h1 class="kv-titre-ecran">{salutation()}</h1>
          <p class="kv-discret">{jourLong(jour)}</p>
        </div>
        <button type="button" class="kv-bouton principal" id="nouvel-appel" onClick={() => aller("nouvelAppel")}>
          {t(TEXTES, "nouvelAppel")}
        </button>
      </header>
      <div class="kv-aujourdhui-grille">
        <RendezVous jour={jour} />
        <Relances jour={jour} />
        <DerniersAppels jour={jour} />
        <Semaine jour={jour} />
      </div>
    </div>
  );
}

function Carte(p: { id: string; titre: string; compte?: number; children: ComponentChildren; action?: VNode }) {
  return (
    <section class="kv-carte kv-aujourdhui-carte" id={p.id} aria-labelledby={`${p.id}-titre`}>
      <h2 id={`${p.id}-titre`}>
        {p.titre}
        {p.compte ? <span class="kv-badge">{p.compte}</span> : null}
        {p.action}
      </h2>
      {p.children}
    </section>
  );
}

function RendezVous(p: { jour: Jour }) {
  const { interactions, contacts } = etat.value;
  const liste = useMemo(() => rendezVousDuJour({ interactions, contacts }, p.jour), [interactions, contacts, p.jour]);
  return (
    <Carte id="rendez-vous" titre={t(TEXTES, "rdvTitre")} compte={liste.length}>
      {liste.length ? (
        <ul class="kv-liste">
          {liste.map(({ interaction: i, contact }) => {
            const contenu = (
              <>
                <span class="kv-liste-heure">{i.date ? heure(Date.parse(i.date)) : ""}</span>
                <span class="kv-liste-corps">
                  <strong>{i.titre?.trim() || t(TEXTES, "rdvSansTitre")}</strong>
                  {contact ? <span class="kv-discret">{nomContact(contact) || t(TEXTES, "sansNom")}</span> : null}
                </span>
              </>
            );
            return (
              <li key={i.id}>
                {contact ? (
                  <button type="button" class="kv-liste-ligne" onClick={() => aller("ficheContact", contact.id)}>
                    {contenu}
                  </button>
                ) : (
                  <div class="kv-liste-ligne">{contenu}</div>
                )}
              </li>
            );
          })}
        </ul>
      ) : (
        <p class="kv-aujourdhui-vide">{t(TEXTES, "rdvVide")}</p>
      )}
      <p class="kv-discret">{t(TEXTES, "agendaAbsent")}</p>
    </Carte>
  );
}

function Relances(p: { jour: Jour }) {
  const contacts = etat.value.contacts;
  const liste = useMemo(() => aRelancer({ contacts }, p.jour), [contacts, p.jour]);
  const retard = liste.filter((x) => x.enRetard);
  const duJour = liste.filter((x) => !x.enRetard);
  return (
    <Carte id="relances" titre={t(TEXTES, "relancesTitre")} compte={liste.length}>
      {liste.length ? (
        <>
          {retard.length ? <GroupeRelances titre={t(TEXTES, "enRetard")} liste={retard} jour={p.jour} retard /> : null}
          {duJour.length ? <GroupeRelances titre={t(TEXTES, "duJour")} liste={duJour} jour={p.jour} /> : null}
        </>
      ) : (
        <p class="kv-aujourdhui-vide">{t(TEXTES, "relancesVide")}</p>
      )}
    </Carte>
  );
}

/** Items shown per group before "show all": a long backlog must not bury the rest of the day. */
export const MAX_RELANCES = 8;

function GroupeRelances(p: { titre: string; liste: ARelancer[]; jour: Jour; retard?: boolean }) {
  const [tout, setTout] = useState(false);
  const montres = tout ? p.liste : p.liste.slice(0, MAX_RELANCES);
  const caches = p.liste.length - montres.length;
  return (
    <div class={p.retard ? "kv-groupe retard" : "kv-groupe"}>
      <h3>
        {p.titre} <span class="kv-badge">{p.liste.length}</span>
      </h3>
      <ul class="kv-liste">
        {montres.map((x) => {
          const canal = x.canal === "email" || x.canal === "whatsapp" || x.canal === "copier" ? x.canal : null;
          const detail =
            x.origine === "relance"
              ? [t(TEXTES, "relance"), canal ? t(TEXTES, canal) : "", x.texte].filter(Boolean).join(" · ")
              : x.texte;
          return (
            <li key={`${x.contact.id}-${x.origine}`}>
              <button type="button" class="kv-liste-ligne" onClick={() => aller("ficheContact", x.contact.id)}>
                <span class="kv-liste-corps">
                  <strong>{nomContact(x.contact) || t(TEXTES, "sansNom")}</strong>
                  {detail ? <span class="kv-discret">{detail}</span> : null}
                </span>
                {p.retard ? (
                  <span class="kv-badge kv-retard">
                    {t(TEXTES, "prevuLe")} {jourCourt(x.echeance, p.jour)}
                  </span>
                ) : null}
              </button>
            </li>
          );
        })}
      </ul>
      {caches > 0 ? (
        <button type="button" class="kv-lien kv-tout-voir" onClick={() => setTout(true)}>
          {t(TEXTES, "toutVoir").replace("{n}", String(caches))}
        </button>
      ) : null}
    </div>
  );
}

function DerniersAppels(p: { jour: Jour }) {
  const lignes = appelsTries.value.slice(0, DERNIERS_APPELS);
  const tous = (
    <button type="button" class="kv-lien" id="tous-appels" onClick={() => aller("appels")}>
      {t(TEXTES, "tousAppels")}
    </button>
  );
  return (
    <Carte id="derniers-appels" titre={t(TEXTES, "appelsTitre")} action={lignes.length ? tous : undefined}>
      {lignes.length ? (
        <ul class="kv-liste">
          {lignes.map((l) => (
            <LigneDernierAppel key={l.appel.id} l={l} jour={p.jour} />
          ))}
        </ul>
      ) : (
        <p class="kv-aujourdhui-vide">{t(TEXTES, "appelsVide")}</p>
      )}
    </Carte>
  );
}

function LigneDernierAppel(p: { l: LigneAppel; jour: Jour }) {
  const { appel, contact } = p.l;
  const nom = nomContact(contact) || appel.titre?.trim() || t(TEXTES, "sansTitre");
  const detail = [quand(p.l.t, p.l.jour, p.jour), libelle("TYPES_APPEL", appel.type), formaterDuree(appel.duree)]
    .filter(Boolean)
    .join(" · ");
  return (
    <li>
      <button type="button" class="kv-liste-ligne" onClick={() => aller("ficheAppel", appel.id)}>
        <span class="kv-liste-corps">
          <strong>{nom}</strong>
          <span class="kv-discret">{detail}</span>
        </span>
        <BadgeScore score={p.l.score} />
      </button>
    </li>
  );
}

function Semaine(p: { jour: Jour }) {
  const lignes = appelsTries.value;
  const c = useMemo(() => chiffresSemaine(lignes, p.jour), [lignes, p.jour]);
  return (
    <Carte id="semaine" titre={t(TEXTES, "semaineTitre")}>
      <dl class="kv-chiffres">
        <div>
          <dt>{t(TEXTES, "appels")}</dt>
          <dd class="kv-chiffre">{c.appels}</dd>
          <dd class="kv-discret">{t(TEXTES, "semainePrecedente").replace("{n}", String(c.appelsSemainePrecedente))}</dd>
        </div>
        <div>
          <dt>{t(TEXTES, "scoreMoyen")}</dt>
          {c.scoreMoyen === null ? (
            <dd class="kv-discret">{t(TEXTES, "aucunNote")}</dd>
          ) : (
            <>
              <dd class="kv-chiffre">
                <BadgeScore score={c.scoreMoyen} />
              </dd>
              <dd class="kv-discret">
                {c.appelsNotes === 1 ? t(TEXTES, "surUnNote") : t(TEXTES, "surNotes").replace("{n}", String(c.appelsNotes))}
              </dd>
            </>
          )}
        </div>
      </dl>
    </Carte>
  );
}
