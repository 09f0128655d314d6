// The pipeline: one column per stage with its count and total value, the contacts as cards, a search
// box and the new-contact form. Cards move between stages by drag and drop or by their stage menu.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { chercherContacts, deplacerContact, jourLocal, nomAffiche } from "../../etat/contacts";
import { etapesPipeline } from "../../etat/catalogue";
import { etat, statutEtat } from "../../etat/store";
import { langue, t } from "../../i18n";
import { aller } from "../../navigation";
import { Carte, carteEnCours } from "./Carte";
import { CARTES_PAR_PAGE, parEtape } from "./colonnes";
import { NouveauContact } from "./NouveauContact";
import { dire, montant, remplir, TEXTES } from "./textes";
import "./crm.css";

export function EcranCrm(_p: { id: string | null }) {
  void langue.value;
  const [requete, setRequete] = useState("");
  const [formulaire, setFormulaire] = useState(false);
  const [annonce, setAnnonce] = useState<{ texte: string; id?: string; erreur?: boolean } | null>(null);
  const [limites, setLimites] = useState<Record<string, number>>({});
  const [survol, setSurvol] = useState<string | null>(null);
  // Where the keyboard focus goes once the change is drawn: a moved card is drawn again in its new
  // column, a closed form no longer holds the focus.
  const aFocaliser = useRef<string[] | null>(null);
  useEffect(() => {
    const selecteurs = aFocaliser.current;
    if (!selecteurs) return;
    aFocaliser.current = null;
    for (const s of selecteurs) {
      const e = document.querySelector<HTMLElement>(s);
      if (e) return e.focus();
    }
  });

  const tous = etat.value.contacts;
  const etapes = etapesPipeline.value;
  const trouves = useMemo(() => chercherContacts({ contacts: tous }, requete), [tous, requete]);
  const colonnes = useMemo(() => parEtape(trouves, etapes), [trouves, etapes]);
  const aujourdhui = jourLocal();

  if (statutEtat.value !== "pret" || etapes.length === 0) {
    return (
      <section class="ecran-crm">
        <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
        <p class="kv-vide" role="status">
          {t(TEXTES, "chargement")}
        </p>
      </section>
    );
  }

  const ids = etapes.map((e) => e.id);
  const deplacer = (id: string, vers: string, auClavier = false) => {
    const r = deplacerContact(id, vers, ids);
    if (!r.ok) {
      setAnnonce({ texte: dire(Object.values(r.erreurs)[0]), erreur: true });
      return;
    }
    const etape = etapes.find((e) => e.id === vers)?.label ?? vers;
    setAnnonce({ texte: remplir(t(TEXTES, "deplace"), { nom: nomAffiche(r.valeur) || t(TEXTES, "sansNom"), etape }) });
    if (auClavier) aFocaliser.current = [`[data-contact="${id}"] [data-action="etape"]`];
  };

  return (
    <section class="ecran-crm">
      <header class="entete">
        <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
        <label class="kv-champ recherche">
          <span class="visuellement-cache">{t(TEXTES, "recherche")}</span>
          <input
            type="search"
            data-champ="recherche"
            placeholder={t(TEXTES, "recherche")}
            title={t(TEXTES, "rechercheAide")}
            value={requete}
            onInput={(e) => setRequete(e.currentTarget.value)}
          />
        </label>
        <button
          type="button"
          class="kv-bouton principal"
          data-action="nouveau-contact"
          aria-expanded={formulaire}
          onClick={() => setFormulaire(!formulaire)}
        >
          + {t(TEXTES, "nouveau")}
        </button>
      </header>

      {formulaire && (
        <NouveauContact
          etapes={etapes}
          surAnnuler={() => {
            setFormulaire(false);
            aFocaliser.current = ['[data-action="nouveau-contact"]'];
          }}
          surCree={(c) => {
            setFormulaire(false);
            aFocaliser.current = [`[data-contact="${c.id}"] [data-action="ouvrir"]`, '[data-action="nouveau-contact"]'];
            setAnnonce({ texte: remplir(t(TEXTES, "cree"), { nom: nomAffiche(c) }), id: c.id });
          }}
        />
      )}

      <div class="annonce" role="status" aria-live="polite">
        {annonce && (
          <p class={annonce.erreur ? "kv-message erreur" : "kv-discret"}>
            {annonce.texte}{" "}
            {annonce.id && (
              <button type="button" class="kv-bouton" onClick={() => aller("ficheContact", annonce.id)}>
                {t(TEXTES, "ouvrirFiche")}
              </button>
            )}
          </p>
        )}
      </div>

      {tous.length === 0 ? (
        <p class="kv-vide">{t(TEXTES, "aucunContact")}</p>
      ) : trouves.length === 0 ? (
        <p class="kv-vide">{t(TEXTES, "aucunResultat")}</p>
      ) : (
        <p class="kv-discret aide">{t(TEXTES, "glisser")}</p>
      )}

      <div class="colonnes">
        {etapes.map((e) => {
          const liste = colonnes.get(e.id) ?? [];
          const limite = limites[e.id] ?? CARTES_PAR_PAGE;
          const total = liste.reduce((s, c) => s + (typeof c.valeur === "number" ? c.valeur : 0), 0);
          return (
            <section
              key={e.id}
              class={survol === e.id ? "colonne survol" : "colonne"}
              data-etape={e.id}
              aria-label={e.label}
              style={e.couleur ? { "--kv-etape": e.couleur } : undefined}
              onDragOver={(ev) => {
                ev.preventDefault();
                if (ev.dataTransfer) ev.dataTransfer.dropEffect = "move";
                if (survol !== e.id) setSurvol(e.id);
              }}
              onDragLeave={(ev) => {
                if (!ev.currentTarget.contains(ev.relatedTarget as Node | null)) setSurvol(null);
              }}
              onDrop={(ev) => {
                ev.preventDefault();
                setSurvol(null);
                const id = ev.dataTransfer?.getData("text/plain") || carteEnCours();
                const c = id ? tous.find((x) => x.id === id) : undefined;
                if (c && c.etape !== e.id) deplacer(c.id, e.id);
              }}
            >
              <header>
                <h2>{e.label}</h2>
                <p class="kv-discret">
                  <span data-compte>
                    {liste.length} {t(TEXTES, liste.length === 1 ? "contact" : "contacts")}
                  </span>
                  {" · "}
                  <span data-total>{montant(total)}</span>
                </p>
              </header>
              <div class="cartes">
                {liste.length === 0 && <p class="kv-discret vide">{t(TEXTES, "colonneVide")}</p>}
                {liste.slice(0, limite).map((c) => (
                  <Carte
                    key={c.id}
                    contact={c}
                    etapes={etapes}
                    aujourdhui={aujourdhui}
                    surOuvrir={(id) => aller("ficheContact", id)}
                    surDeplacer={(id, vers) => deplacer(id, vers, true)}
                  />
                ))}
                {liste.length > limite && (
                  <button
                    type="button"
                    class="kv-bouton plus"
                    onClick={() => setLimites({ ...limites, [e.id]: limite + CARTES_PAR_PAGE })}
                  >
                    {remplir(t(TEXTES, "plus"), { n: Math.min(CARTES_PAR_PAGE, liste.length - limite) })}
                  </button>
                )}
              </div>
            </section>
          );
        })}
      </div>
    </section>
  );
}
