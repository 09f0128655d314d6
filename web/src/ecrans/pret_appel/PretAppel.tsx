// The call-ready screen: the prepared call, its brief and its flow, before starting it.
import type { Brouillon, CycleAppel } from "../../appel/cycle";
import { catalogue, etat, typesAppel, type Libelle } from "../../etat";
import { t } from "../../i18n";
import { TEXTES } from "./textes";
import "./pret_appel.css";

export interface ProprietesPretAppel {
  c: CycleAppel;
  brouillon: Brouillon | null;
  modifier: () => void;
  /** The call started (or is starting): show it. */
  versAppel: () => void;
}

interface Etape {
  id: string;
  nom: string;
  objectif?: string;
}

/** The steps of the chosen flow model (the recommended one by default) for this call type. */
export function etapesPlan(cat: Record<string, unknown> | null, modele: unknown, type: string | undefined): Etape[] {
  const modeles = Array.isArray(cat?.MODELES_DEROULE) ? (cat.MODELES_DEROULE as Record<string, unknown>[]) : [];
  const m = modeles.find((x) => x?.id === modele) ?? modeles.find((x) => x?.conseille === true) ?? modeles[0];
  const types = m && typeof m.types === "object" && m.types ? (m.types as Record<string, unknown>) : {};
  const liste = type ? types[type] : undefined;
  return Array.isArray(liste)
    ? liste.filter((e): e is Etape => !!e && typeof e.id === "string" && typeof e.nom === "string")
    : [];
}

export function PretAppel({ c, brouillon, modifier, versAppel }: ProprietesPretAppel) {
  if (!brouillon)
    return (
      <main class="pret-appel">
        <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
        <p class="kv-vide">{t(TEXTES, "aucun")}</p>
        <button type="button" class="kv-bouton principal" onClick={modifier}>
          {t(TEXTES, "preparer")}
        </button>
      </main>
    );
  const e = etat.value;
  const contact = e.contacts.find((x) => x.id === brouillon.contactId);
  const nom = contact ? [contact.prenom, contact.nom].filter(Boolean).join(" ") || contact.societe || "" : "";
  const type: Libelle | undefined = typesAppel.value.find((x) => x.id === brouillon.type);
  const objectif = brouillon.objectif?.trim() || (typeof type?.objectif === "string" ? type.objectif : "");
  const reglageDeroule = (e.reglages as Record<string, unknown>).deroule;
  const modele =
    reglageDeroule && typeof reglageDeroule === "object" ? (reglageDeroule as { modele?: unknown }).modele : null;
  const etapes = etapesPlan(catalogue.value as Record<string, unknown> | null, modele, brouillon.type);
  const demarrer = () => {
    void c.demarrer(brouillon, false);
    versAppel();
  };
  return (
    <main class="pret-appel">
      <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
      <section class="kv-carte pret-appel-resume">
        <dl>
          <dt>{t(TEXTES, "avec")}</dt>
          <dd>{nom || t(TEXTES, "sansContact")}</dd>
          <dt>{t(TEXTES, "type")}</dt>
          <dd>{type?.label ?? brouillon.type}</dd>
          <dt>{t(TEXTES, "objectif")}</dt>
          <dd>{objectif}</dd>
        </dl>
      </section>
      <section class="kv-carte" aria-labelledby="pret-appel-brief">
        <h2 id="pret-appel-brief">{t(TEXTES, "brief")}</h2>
        <p class="kv-discret">{t(TEXTES, "briefAbsent")}</p>
      </section>
      <section class="kv-carte" aria-labelledby="pret-appel-plan">
        <h2 id="pret-appel-plan">{t(TEXTES, "plan")}</h2>
        {etapes.length ? (
          <ol class="pret-appel-etapes">
            {etapes.map((x) => (
              <li key={x.id}>
                <strong>{x.nom}</strong>
                {x.objectif && <span class="kv-discret"> — {x.objectif}</span>}
              </li>
            ))}
          </ol>
        ) : (
          <p class="kv-discret">{t(TEXTES, "planVide")}</p>
        )}
      </section>
      <div class="pret-appel-boutons">
        <button type="button" class="kv-bouton principal" onClick={demarrer} disabled={c.actif.value}>
          {t(TEXTES, "demarrer")}
        </button>
        <button type="button" class="kv-bouton" onClick={modifier}>
          {t(TEXTES, "modifier")}
        </button>
      </div>
    </main>
  );
}
