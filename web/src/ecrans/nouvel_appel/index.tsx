// The new call screen bound to the main window's call.
import { appel } from "../../appel";
import { aller } from "../../navigation";
import { NouvelAppel } from "./NouvelAppel";

export function EcranNouvelAppel(p: { id: string | null }) {
  return <NouvelAppel c={appel()} contactId={p.id} versAppel={() => aller("enAppel")} />;
}

export { NouvelAppel };
