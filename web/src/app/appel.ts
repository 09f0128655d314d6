// The live call joined to the application: the shell's shortcuts, the Engine's mirror, the
// start-up repair, and the prompter window fed from the call and carrying out its actions.
import { actionsSouffleur, appel, appelEnCours, definirAssurerMiroir, demarrerCycleAppel, entreeSouffleur } from "../appel";
import { backend } from "../backend";
import { catalogue, etat, majReglages } from "../etat";
import { assurerMiroir } from "../etat/vie";
import { montrerPrincipale } from "../fenetres";
import { hoteDisponible } from "../hote";
import { langue } from "../i18n";
import { aller } from "../navigation";
import { cacherSouffleur, brancherSouffleur } from "../souffleur/controle";
import { entreeDuMagasin } from "../souffleur/entree";
import { definirAppelEnCours } from "./raccourcis";

function scoreDe(appelId: string): number | null {
  const s = etat.value.appels.find((a) => a.id === appelId)?.analyse?.score;
  return typeof s === "number" ? s : null;
}

export function brancherAppel(): void {
  definirAppelEnCours(appelEnCours);
  definirAssurerMiroir(assurerMiroir);
  demarrerCycleAppel();
  if (!hoteDisponible()) return;
  const cycle = appel();
  const montrer = () => void montrerPrincipale().catch(() => {});
  brancherSouffleur({
    entree: () => ({
      ...entreeDuMagasin(),
      ...entreeSouffleur(cycle, {
        etat: () => etat.value,
        langue: () => langue.value,
        catalogue: () => catalogue.value,
        connecte: () => backend().session.value !== null,
        flottant: () => true,
        enregistre: () => false,
        enregistrementAbsent: () => null,
        visibleDansPartage: () => false,
        toucheAlt: () => false,
        score: scoreDe,
      }),
    }),
    actions: actionsSouffleur(cycle, () => langue.value, {
      voirAnalyse: (id) => {
        if (id) aller("ficheAppel", id);
        montrer();
      },
      fermerFin: () => {},
      ouvrirApp: montrer,
      ouvrirPage: () => {
        aller("enAppel");
        montrer();
      },
      masquer: () => void cacherSouffleur().catch(() => {}),
      preparer: () => {
        aller("nouvelAppel");
        montrer();
      },
      changerModeAide: (mode) => majReglages({ souffleur: { modeAide: mode } }),
    }),
  });
}
