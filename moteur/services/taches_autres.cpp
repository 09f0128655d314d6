#include "moteur/services/taches.hpp"
#include "moteur/src/moteur.hpp"
namespace kv::moteur::taches {
void analyse(Moteur&, const json::value&, Requete&) {}
void synthese_manager(Moteur&, const json::value&, Requete&) {}
void compte_rendu(Moteur&, const json::value&, Requete&) {}
void relances(Moteur&, const json::value&, Requete&) {}
void framework_depuis_texte(Moteur&, const json::value&, Requete&) {}
void guide_etapes(Moteur&, const json::value&, Requete&) {}
void enrichir_entreprise(Moteur&, const json::value&, Requete&) {}
void contact_depuis_texte(Moteur&, const json::value&, Requete&) {}
void argumentaire(Moteur&, std::string_view, const json::value&, Requete&) {}
}
namespace kv::moteur {
std::span<const Operation> operations_detecteur() { return {}; }
std::span<const Operation> operations_demo_reponses() { return {}; }
}
