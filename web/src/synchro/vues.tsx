// The sync views bound to the application's service, for the sidebar and the settings.
import { synchro } from "./app";
import { IndicateurSynchro as Indicateur } from "./Indicateur";
import { PanneauSynchro as Panneau } from "./Panneau";

export function IndicateurSynchro(p: { surClic?: () => void }) {
  return <Indicateur statut={synchro().statut} surClic={p.surClic} />;
}

export function PanneauSynchro() {
  const s = synchro();
  return <Panneau statut={s.statut} refus={s.refus} actions={s} />;
}
