// The call-ready screen bound to the main window's call and the prepared draft.
import { appel, brouillonPret } from "../../appel";
import { aller } from "../../navigation";
import { PretAppel } from "./PretAppel";

export function EcranPretAppel(_p: { id: string | null }) {
  return (
    <PretAppel
      c={appel()}
      brouillon={brouillonPret.value}
      modifier={() => aller("nouvelAppel")}
      versAppel={() => {
        brouillonPret.value = null;
        aller("enAppel");
      }}
    />
  );
}

export { PretAppel };
