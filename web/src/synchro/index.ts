// Cloud synchronisation: the service, its status and the two views of it.
export { ServiceSynchro, type CompteSynchro, type DependancesSynchro, type StatutSynchro, type EtatStatut } from "./service";
export { comparerMajLe, empreinte, DELAIS_SYNCHRO, LIMITES, type EtatSynchro } from "./modele";
export { synchro, relireCompte, surCompte, avantDeconnexion, brancherSynchro } from "./app";
export { IndicateurSynchro, PanneauSynchro } from "./vues";
