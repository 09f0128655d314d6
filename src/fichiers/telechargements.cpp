/*
 * Writes user-facing files outside the data folder and exposes them as two commands of the main
 * window. enregistrer_telechargement cleans the name, keeps only spreadsheets, resolves Downloads
 * and lets disque pick the first free numbered name. enregistrer_sous loops on a
 * DialogueEnregistrement until a write succeeds, the user cancels, or an error other than an
 * unconfirmed collision occurs. The command handlers turn JSON arguments into these calls and
 * their results into a path text or null.
 */
#include "fichiers/telechargements.hpp"

#include <cerrno>
#include <cmath>

#include "fichiers/disque.hpp"
#include "fichiers/noms.hpp"
#include "fichiers/racines.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {
// Wraps an errno value into the shared bilingual "Couldn't save" failure.
cadre::Echec impossible(int e) {
    return cadre::echec_systeme(e, "Enregistrement impossible : ", "Couldn't save: ");
}
}  // namespace

cadre::Resultat<fs::path> enregistrer_telechargement(std::string_view nom,
                                                     std::string_view octets) {
    // Cleaning comes before both checks, so a name made only of forbidden characters and spaces
    // ends up empty and is refused.
    const std::string propre = nettoyer_nom_fichier(nom);
    if (propre.empty()) return cadre::echec("Nom de fichier vide.", "Empty file name.");
    if (!type_telechargement_permis(propre))
        return cadre::echec("Type de fichier refusé.", "File type not allowed.");
    auto dossier = dossier_telechargements();
    if (!dossier)
        return cadre::echec("Dossier Téléchargements introuvable : ",
                            "Downloads folder not found: ", dossier.erreur());
    // Downloads may not exist yet; it is created before anything is written into it.
    if (int e = disque::creer_dossiers(*dossier)) return impossible(e);
    fs::path choisi;
    // The lambda maps rang to a candidate: 1 keeps "rapport.csv", 2 gives "rapport 2.csv"; choisi
    // is filled in by deposer_premier_libre and returned as the result.
    int e = disque::deposer_premier_libre(
        *dossier, [&](int rang) { return nom_numerote(propre, rang); }, octets, choisi);
    if (e) return impossible(e);
    return choisi;
}

cadre::Resultat<std::optional<fs::path>> enregistrer_sous(DialogueEnregistrement& dialogue,
                                                          std::string_view nom,
                                                          std::string_view contenu,
                                                          const std::string& titre,
                                                          const std::string& filtre) {
    using R = cadre::Resultat<std::optional<fs::path>>;
    std::string propose = nettoyer_nom_fichier(nom);
    // Empty on the first round so the dialog opens where it chooses; set only when asking again
    // after a collision.
    std::optional<fs::path> dossier;
    while (true) {
        auto choix = dialogue.choisir(titre, filtre, dossier, propose);
        if (!choix) return choix;
        // A successful result holding no path means the user cancelled, which becomes a successful
        // nullopt rather than an error.
        if (!*choix) return R(std::nullopt);
        auto cible = cible_enregistrement(**choix);
        // The third argument lets deposer replace an existing file only when the dialog confirmed
        // this exact path.
        int e = disque::deposer(cible.chemin, contenu, cible.confirmee);
        if (e == 0) return R(cible.chemin);
        // Only an unconfirmed target (the added ".txt") that already exists leads to another
        // round, where the dialog asks about that file itself.
        if (e == EEXIST && !cible.confirmee) {
            // "notes" was confirmed but "notes.txt" exists: ask again, about that very file.
            dossier = cible.chemin.parent_path();
            propose = cible.chemin.filename().string();
            continue;
        }
        return impossible(e);
    }
}

void enregistrer_telechargements(cadre::Registre& r) {
    using cadre::Type;
    r.ajouter({.nom = "telechargement_enregistrer",
               .params = {{"nom", Type::texte}, {"octets", Type::tableau, false, "number[]"}},
               .retour = cadre::retour::texte,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   const auto& tableau = a.tableau("octets");
                   std::string octets;
                   octets.reserve(tableau.size());
                   for (const auto& v : tableau) {
                       // Non-numbers become -1 so they fail the range test, which also refuses
                       // NaN, fractions such as 1.5, negatives and 256.
                       double d = v.is_number() ? v.to_number<double>() : -1;
                       if (!(d >= 0 && d <= 255 && d == std::floor(d)))
                           return cadre::erreur(msg(
                               "Octets invalides : des nombres entiers de 0 à 255 sont attendus.",
                               "Invalid bytes: whole numbers from 0 to 255 are expected."));
                       // Going through unsigned char stores 200 as the byte 0xC8 in the char
                       // string.
                       octets.push_back(static_cast<char>(static_cast<unsigned char>(d)));
                   }
                   auto p = enregistrer_telechargement(a.texte("nom"), octets);
                   if (!p) return cadre::erreur(p.erreur());
                   return cadre::ok(boost::json::string(p->string()));
               }});
    r.ajouter({.nom = "texte_enregistrer_sous",
               .params = {{"nom", Type::texte},
                          {"contenu", Type::texte},
                          {"titre", Type::texte},
                          {"filtre", Type::texte}},
               .retour = cadre::retour::texte_ou_null,
               .fenetres = fenetres::principale,
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args& a) {
                   // Without windows there is no parent for the modal dialog, so the command fails
                   // with an explanation.
                   if (!a.fenetres())
                       return cadre::erreur(
                           msg("Boîte d'enregistrement indisponible : aucune fenêtre dans ce mode.",
                               "Save dialog unavailable: there is no window in this mode."));
                   // The command runs on a pool thread (.fil) while the GTK dialog runs on the
                   // main thread, modal to the calling window.
                   auto dialogue = dialogue_gtk(*a.fenetres(), a.fenetre());
                   auto p = enregistrer_sous(*dialogue, a.texte("nom"), a.texte("contenu"),
                                             a.texte("titre"), a.texte("filtre"));
                   if (!p) return cadre::erreur(p.erreur());
                   // Cancellation returns an empty success, which the text-or-null return type
                   // allows.
                   if (!*p) return cadre::ok();
                   return cadre::ok(boost::json::string((*p)->string()));
               }});
}

}  // namespace kv
