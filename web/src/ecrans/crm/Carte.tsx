// One contact card of the pipeline: opens the contact sheet, drags to another column, and carries a
// stage menu so a keyboard user can move it too.
import { useEffect, useRef, useState } from "preact/hooks";
import { enRetard, nomAffiche } from "../../etat/contacts";
import type { Contact } from "../../etat/types";
import { t } from "../../i18n";
import { jourLisible, montant, remplir, TEXTES } from "./textes";

export interface Etape {
  id: string;
  label: string;
  couleur?: string;
}

/** The id of the card being dragged: WebKit may hide the drag data until the drop. */
let carteGlissee: string | null = null;
export function carteEnCours(): string | null {
  return carteGlissee;
}

export function Carte(p: {
  contact: Contact;
  etapes: Etape[];
  aujourdhui: string;
  surOuvrir: (id: string) => void;
  surDeplacer: (id: string, etape: string) => void;
}) {
  const c = p.contact;
  const nom = nomAffiche(c) || t(TEXTES, "sansNom");
  const pa = c.prochaineAction;
  const retard = enRetard(c, p.aujourdhui);
  return (
    <article
      class="carte-contact"
      data-contact={c.id}
      draggable
      onDragStart={(e) => {
        carteGlissee = c.id;
        e.dataTransfer?.setData("text/plain", c.id);
        if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
      }}
      onDragEnd={() => (carteGlissee = null)}
      onClick={(e) => {
        if (!(e.target as HTMLElement).closest(".menu-etape")) p.surOuvrir(c.id);
      }}
    >
      <button type="button" class="ouvrir" data-action="ouvrir">
        <span class="nom">{nom}</span>
        {c.societe && nom !== c.societe && <span class="societe">{c.societe}</span>}
      </button>
      {!!c.valeur && <span class="valeur">{montant(c.valeur)}</span>}
      {pa?.texte && (
        <p class={retard ? "action en-retard" : "action"}>
          <span>{pa.texte}</span>
          {pa.echeance && (
            <span class="echeance">
              {retard && <strong>{t(TEXTES, "enRetard")} · </strong>}
              {jourLisible(pa.echeance)}
            </span>
          )}
        </p>
      )}
      <MenuEtape id={c.id} etape={c.etape} etapes={p.etapes} surChoisir={(e) => p.surDeplacer(c.id, e)} />
    </article>
  );
}

/** A button that opens the list of stages; arrows move, Enter chooses, Escape closes. */
function MenuEtape(p: { id: string; etape?: string; etapes: Etape[]; surChoisir: (etape: string) => void }) {
  const [ouvert, setOuvert] = useState(false);
  const bouton = useRef<HTMLButtonElement>(null);
  const liste = useRef<HTMLUListElement>(null);
  const courante = p.etapes.find((e) => e.id === p.etape) ?? p.etapes[0];

  useEffect(() => {
    if (!ouvert) return;
    const items = [...(liste.current?.querySelectorAll<HTMLButtonElement>("[role=menuitemradio]") ?? [])];
    (items.find((b) => b.getAttribute("aria-checked") === "true") ?? items[0])?.focus();
  }, [ouvert]);

  const fermer = (rendreFocus: boolean) => {
    setOuvert(false);
    if (rendreFocus) bouton.current?.focus();
  };

  const clavier = (e: KeyboardEvent) => {
    const items = [...(liste.current?.querySelectorAll<HTMLButtonElement>("[role=menuitemradio]") ?? [])];
    const i = items.indexOf(document.activeElement as HTMLButtonElement);
    const aller = (j: number) => items[(j + items.length) % items.length]?.focus();
    if (e.key === "ArrowDown") aller(i + 1);
    else if (e.key === "ArrowUp") aller(i - 1);
    else if (e.key === "Home") aller(0);
    else if (e.key === "End") aller(items.length - 1);
    else if (e.key === "Escape" || e.key === "Tab") {
      if (e.key === "Escape") e.stopPropagation();
      fermer(e.key === "Escape");
      if (e.key === "Tab") return;
    } else return;
    e.preventDefault();
  };

  return (
    <div
      class="menu-etape"
      onFocusOut={(e) => {
        const vers = e.relatedTarget as Node | null;
        if (ouvert && vers && !e.currentTarget.contains(vers)) setOuvert(false);
      }}
    >
      <button
        ref={bouton}
        type="button"
        class="bouton-etape"
        data-action="etape"
        aria-haspopup="menu"
        aria-expanded={ouvert}
        aria-label={remplir(t(TEXTES, "deplacer"), { etape: courante?.label ?? "" })}
        onClick={() => setOuvert(!ouvert)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            setOuvert(true);
          }
        }}
      >
        <span class="pastille" style={courante?.couleur ? { background: courante.couleur } : undefined} />
        {courante?.label} ▾
      </button>
      {ouvert && (
        <ul ref={liste} role="menu" aria-label={t(TEXTES, "menuEtapes")} onKeyDown={clavier}>
          {p.etapes.map((e) => (
            <li role="none" key={e.id}>
              <button
                type="button"
                role="menuitemradio"
                data-etape={e.id}
                aria-checked={e.id === courante?.id}
                tabIndex={-1}
                onClick={() => {
                  fermer(false);
                  if (e.id !== courante?.id) p.surChoisir(e.id);
                  else bouton.current?.focus();
                }}
              >
                <span class="pastille" style={e.couleur ? { background: e.couleur } : undefined} />
                {e.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
