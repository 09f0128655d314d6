// The two level meters of a call: the salesperson's microphone and the other party.
import { t, type Textes } from "../i18n";
import { niveaux } from "./index";

const TEXTES = {
  vous: { fr: "Vous", en: "You" },
  prospect: { fr: "Prospect", en: "Prospect" },
} satisfies Textes;

function Vumetre({ libelle, valeur }: { libelle: string; valeur: number }) {
  const pct = Math.round(Math.min(Math.max(valeur, 0), 1) * 100);
  return (
    <div
      class="vumetre"
      role="meter"
      aria-label={libelle}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={pct}
      style={{ display: "flex", alignItems: "center", gap: "0.5em" }}
    >
      <span class="vumetre-libelle" style={{ minWidth: "5em" }}>
        {libelle}
      </span>
      <span style={{ flex: 1, height: "6px", borderRadius: "3px", background: "rgba(127,127,127,0.25)" }}>
        <span
          class="vumetre-barre"
          style={{ display: "block", height: "100%", width: `${pct}%`, borderRadius: "3px", background: "currentColor" }}
        />
      </span>
    </div>
  );
}

export function Vumetres({ sources }: { sources: 1 | 2 }) {
  const n = niveaux.value;
  return (
    <div class="vumetres">
      <Vumetre libelle={t(TEXTES, "vous")} valeur={n.vous} />
      {sources === 2 && <Vumetre libelle={t(TEXTES, "prospect")} valeur={n.prospect} />}
    </div>
  );
}
