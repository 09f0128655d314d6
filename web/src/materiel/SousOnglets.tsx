// The sub-tabs of "Mon écosystème", shown atop each of its screens; the highlighted one follows the
// navigation's own rule, so an alias lands on the right tab.
import { t } from "../i18n";
import { aller, ecranCourant, idCourant, sousOngletEcosysteme, type Ecran, type SousOngletEcosysteme } from "../navigation";
import "./sous_onglets.css";

const TEXTES = {
  barre: { fr: "Mon écosystème", en: "My ecosystem" },
  entreprise: { fr: "Entreprise", en: "Company" },
  clients: { fr: "Clients", en: "Customers" },
  offre: { fr: "Offre", en: "Offer" },
  cycle: { fr: "Cycle", en: "Sales cycle" },
  objections: { fr: "Objections", en: "Objections" },
  ressources: { fr: "Ressources", en: "Resources" },
};

const ONGLETS: readonly { id: SousOngletEcosysteme & keyof typeof TEXTES; ecran: Ecran; cible: string | null }[] = [
  { id: "entreprise", ecran: "profils", cible: null },
  { id: "clients", ecran: "profils", cible: "clients" },
  { id: "offre", ecran: "profils", cible: "offre" },
  { id: "cycle", ecran: "framework", cible: null },
  { id: "objections", ecran: "objections", cible: null },
  { id: "ressources", ecran: "ressources", cible: null },
];

export function SousOnglets() {
  const actif = sousOngletEcosysteme({ ecran: ecranCourant.value, id: idCourant.value });
  return (
    <nav class="kv-sous-onglets" aria-label={t(TEXTES, "barre")}>
      {ONGLETS.map((o) => (
        <button
          key={o.id}
          type="button"
          class={o.id === actif ? "actif" : undefined}
          aria-current={o.id === actif ? "page" : undefined}
          data-onglet={o.id}
          onClick={() => aller(o.ecran, o.cible)}
        >
          {t(TEXTES, o.id)}
        </button>
      ))}
    </nav>
  );
}
