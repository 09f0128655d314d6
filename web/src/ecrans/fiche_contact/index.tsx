// The contact sheet: every field edited in place (checked before it reaches the state), the deal
// (stage, value, probability, next action), the qualification fields, tags and notes, the history
// with its notes, the calls, and the ways to call or delete the contact.
import { useEffect, useRef, useState } from "preact/hooks";
import { etapesPipeline } from "../../etat/catalogue";
import {
  enRetard,
  interactionsDe,
  jourLocal,
  lireNombre,
  majContact,
  nomAffiche,
  supprimerContact,
  type Message,
} from "../../etat/contacts";
import { etat } from "../../etat/store";
import type { Contact } from "../../etat/types";
import { langue, t } from "../../i18n";
import { aller, peutRevenir, remplacer, retour } from "../../navigation";
import { remplir } from "../crm/textes";
import { ChampTexte, Etiquettes } from "./Champs";
import { Appels, Chronologie } from "./Chronologie";
import { TEXTES } from "./textes";
import "./fiche_contact.css";

const revenir = () => (peutRevenir.value ? retour() : aller("crm"));

export function EcranFicheContact(p: { id: string | null }) {
  void langue.value;
  const c = p.id ? etat.value.contacts.find((x) => x.id === p.id) : undefined;
  if (!c) {
    return (
      <section class="ecran-fiche-contact introuvable">
        <h1 class="kv-titre-ecran">{t(TEXTES, "introuvableTitre")}</h1>
        <p class="kv-vide">{t(TEXTES, "introuvable")}</p>
        <button type="button" class="kv-bouton principal" data-action="retour-pipeline" onClick={() => aller("crm")}>
          {t(TEXTES, "retourPipeline")}
        </button>
      </section>
    );
  }
  // Keyed by id: drafts and the confirmation never carry over to another contact.
  return <Fiche key={c.id} contact={c} />;
}

function Fiche({ contact: c }: { contact: Contact }) {
  const [confirmation, setConfirmation] = useState(false);
  const etapes = etapesPipeline.value;
  const ids = etapes.map((e) => e.id);
  const nom = nomAffiche(c) || t(TEXTES, "sansNom");
  const etape = etapes.find((e) => e.id === c.etape);

  const enregistrer = (patch: Partial<Contact>): Message | null => {
    const r = majContact(c.id, patch, ids);
    return r.ok ? null : (Object.values(r.erreurs)[0] ?? null);
  };
  const nombre = (cle: "valeur" | "probabilite") => (v: string) => {
    const n = lireNombre(v);
    return enregistrer({ [cle]: n ?? 0 });
  };
  const texte = (cle: "prenom" | "nom" | "poste" | "societe" | "email" | "tel" | "linkedin" | "source", type?: string) => (
    <ChampTexte
      champ={cle}
      libelle={t(TEXTES, cle)}
      valeur={c[cle] ?? ""}
      type={type}
      enregistrer={(v) => enregistrer({ [cle]: v })}
    />
  );
  const qualif = (cle: "budget" | "decideur" | "echeance" | "douleur", libelleCle: keyof typeof TEXTES) => (
    <ChampTexte
      champ={`champs.${cle}`}
      libelle={t(TEXTES, libelleCle)}
      valeur={c.champs?.[cle] ?? ""}
      lignes={2}
      enregistrer={(v) => enregistrer({ champs: { ...c.champs, [cle]: v } })}
    />
  );
  const pa = c.prochaineAction;
  const retard = enRetard(c, jourLocal());

  return (
    <section class="ecran-fiche-contact" data-fiche={c.id}>
      <button type="button" class="kv-bouton lien-retour" onClick={revenir}>
        {t(TEXTES, "retour")}
      </button>
      <header class="entete">
        <div>
          <h1 class="kv-titre-ecran">{nom}</h1>
          <p class="kv-discret">
            {[c.poste, c.societe && c.societe !== nom ? c.societe : ""].filter(Boolean).join(" · ")}
            {etape && (
              <span class="kv-badge etape">
                <span class="pastille" style={etape.couleur ? { background: etape.couleur } : undefined} />
                {etape.label}
              </span>
            )}
          </p>
        </div>
        <div class="actions">
          <button type="button" class="kv-bouton principal" data-action="appeler" onClick={() => aller("nouvelAppel", c.id)}>
            {t(TEXTES, "appeler")}
          </button>
          <button type="button" class="kv-bouton danger" data-action="supprimer" onClick={() => setConfirmation(true)}>
            {t(TEXTES, "supprimer")}
          </button>
        </div>
      </header>

      {confirmation && (
        <Confirmation
          texte={remplir(t(TEXTES, "confirmer"), { nom, n: interactionsDe(etat.value, c.id).length })}
          surAnnuler={() => setConfirmation(false)}
          surConfirmer={() => {
            supprimerContact(c.id);
            remplacer("crm");
          }}
        />
      )}

      <p class="kv-discret">{t(TEXTES, "aideEdition")}</p>

      <div class="grille-fiche">
        <div class="colonne-fiche">
          <section class="kv-carte" aria-labelledby="titre-affaire">
            <h2 id="titre-affaire">{t(TEXTES, "affaire")}</h2>
            <div class="champs">
              <div class="kv-champ champ-fiche">
                <label for="champ-etape">{t(TEXTES, "etape")}</label>
                <select
                  id="champ-etape"
                  data-champ="etape"
                  value={c.etape ?? ""}
                  onChange={(e) => enregistrer({ etape: e.currentTarget.value })}
                >
                  {!etape && <option value={c.etape ?? ""}>{c.etape ?? ""}</option>}
                  {etapes.map((e) => (
                    <option key={e.id} value={e.id}>
                      {e.label}
                    </option>
                  ))}
                </select>
              </div>
              <ChampTexte
                champ="valeur"
                libelle={t(TEXTES, "valeur")}
                valeur={String(c.valeur ?? "")}
                inputMode="decimal"
                enregistrer={nombre("valeur")}
              />
              <ChampTexte
                champ="probabilite"
                libelle={t(TEXTES, "probabilite")}
                valeur={String(c.probabilite ?? "")}
                inputMode="numeric"
                enregistrer={nombre("probabilite")}
              />
            </div>
            <div class="champs action-suivante">
              <ChampTexte
                champ="prochaineAction.texte"
                libelle={t(TEXTES, "prochaineAction")}
                valeur={pa?.texte ?? ""}
                enregistrer={(v) => enregistrer({ prochaineAction: { texte: v, echeance: pa?.echeance ?? null } })}
              />
              <ChampTexte
                champ="prochaineAction.echeance"
                libelle={t(TEXTES, "echeance")}
                type="date"
                valeur={pa?.echeance ?? ""}
                enregistrer={(v) => enregistrer({ prochaineAction: { texte: pa?.texte ?? "", echeance: v || null } })}
                autre={retard && <span class="kv-badge retard">{t(TEXTES, "enRetard")}</span>}
              />
              {pa && (
                <button
                  type="button"
                  class="kv-bouton"
                  data-action="retirer-action"
                  onClick={() => enregistrer({ prochaineAction: null })}
                >
                  {t(TEXTES, "retirerAction")}
                </button>
              )}
            </div>
          </section>

          <section class="kv-carte" aria-labelledby="titre-coordonnees">
            <h2 id="titre-coordonnees">{t(TEXTES, "coordonnees")}</h2>
            <div class="champs">
              {texte("prenom")}
              {texte("nom")}
              {texte("poste")}
              {texte("societe")}
              {texte("email", "email")}
              {texte("tel", "tel")}
              {texte("linkedin", "url")}
              {texte("source")}
            </div>
          </section>

          <section class="kv-carte" aria-labelledby="titre-qualification">
            <h2 id="titre-qualification">{t(TEXTES, "qualification")}</h2>
            <div class="champs larges">
              {qualif("budget", "budget")}
              {qualif("decideur", "decideur")}
              {qualif("echeance", "echeanceProjet")}
              {qualif("douleur", "douleur")}
            </div>
          </section>

          <section class="kv-carte" aria-labelledby="titre-etiquettes">
            <h2 id="titre-etiquettes">{t(TEXTES, "etiquettes")}</h2>
            <Etiquettes tags={c.tags ?? []} enregistrer={(tags) => enregistrer({ tags })} />
          </section>

          <section class="kv-carte" aria-labelledby="titre-notes">
            <h2 id="titre-notes">{t(TEXTES, "notes")}</h2>
            <ChampTexte
              champ="notes"
              libelle={t(TEXTES, "notes")}
              valeur={c.notes ?? ""}
              lignes={5}
              enregistrer={(v) => enregistrer({ notes: v })}
            />
          </section>
        </div>

        <div class="colonne-fiche">
          <Appels etat={etat.value} contactId={c.id} />
          <Chronologie etat={etat.value} contactId={c.id} />
        </div>
      </div>
    </section>
  );
}

/** Asks before deleting; the safe choice has the focus, Escape cancels. */
function Confirmation(p: { texte: string; surAnnuler: () => void; surConfirmer: () => void }) {
  const annuler = useRef<HTMLButtonElement>(null);
  useEffect(() => annuler.current?.focus(), []);
  return (
    <div
      class="kv-carte confirmation"
      role="alertdialog"
      aria-labelledby="texte-confirmation"
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          p.surAnnuler();
        }
      }}
    >
      <p id="texte-confirmation">{p.texte}</p>
      <div class="actions">
        <button type="button" class="kv-bouton danger" data-action="confirmer-suppression" onClick={p.surConfirmer}>
          {t(TEXTES, "supprimerDefinitivement")}
        </button>
        <button ref={annuler} type="button" class="kv-bouton" onClick={p.surAnnuler}>
          {t(TEXTES, "annuler")}
        </button>
      </div>
    </div>
  );
}
