// The `moteur` command: the page calls an Engine operation by name with its arguments (each a
// string, as the web application passes them) and gets what the operation returns: the JSON value
// of a structured result, or the scalar.
#include "cadre/commandes.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"
#include "moteur_hote/fil_moteur.hpp"

namespace kv {

namespace {
// Nesting of arguments is bounded by the Engine's JSON reader; this bounds what the page may send
// in one call so that one message cannot hold the Engine thread for long.
constexpr std::size_t kArgumentsMax = 64;
}  // namespace

cadre::Reponse executer_moteur(const cadre::Args& a) {
    std::vector<boost::json::value> args;
    const auto& liste = a.tableau("args");
    if (liste.size() > kArgumentsMax)
        return cadre::erreur(msg("Moteur : trop d'arguments : ", "Engine: too many arguments: ",
                                 std::to_string(liste.size())));
    args.assign(liste.begin(), liste.end());
    auto issue = FilMoteur::global().appeler(a.texte("op"), std::move(args));
    if (!issue.ok) return cadre::erreur(issue.erreur);
    return cadre::ok(issue.valeur.valeur());
}

void enregistrer_moteur(cadre::Registre& r) {
    r.ajouter(
        {.nom = "moteur",
         // Each argument is a string, as the web application passes them.
         .params = {{"op", cadre::Type::texte}, {"args", cadre::Type::tableau, true, "string[]"}},
         .retour = "unknown",
         .fenetres = fenetres::principale,
         .fil = cadre::Fil::pool,
         .executer = executer_moteur});
}

}  // namespace kv
