// The new call screen bound to the main window's call.
import { appel, brouillonPret } from "../../appel";
import { aller } from "../../navigation";
import { NouvelAppel } from "./NouvelAppel";

export function EcranNouvelAppel(p: { id: string | null }) {
  return (
    <NouvelAppel
      c={appel()}
      contactId={p.id}
      initial={brouillonPret.value}
      versAppel={() => {
        brouillonPret.value = null;
        aller("enAppel");
      }}
      versPret={(b) => {
        brouillonPret.value = b;
        aller("pretAppel");
      }}
    />
  );
}

export { NouvelAppel };
