// The live call screen bound to the main window's call.
import { appel } from "../../appel";
import { aller } from "../../navigation";
import { EnAppel } from "./EnAppel";

export function EcranEnAppel(_p: { id: string | null }) {
  return (
    <EnAppel
      c={appel()}
      nouvelAppel={() => aller("nouvelAppel")}
      voirAnalyse={(id) => (id ? aller("analyse", id) : aller("appels"))}
    />
  );
}

export { EnAppel };
