/*
 * Reads, writes and sets aside named documents in the active space's folder under the data root,
 * and registers the commands that expose these to the main window. Every document operation starts
 * from chemin_document, which checks the name, finds the root, joins the active space and creates
 * that folder. Writes go through disque::remplacer, so a document is replaced whole. Setting aside
 * renames the current file to a free numbered name without replacing anything. The data root
 * itself can also be reported as a path or opened with an external program.
 */
#include "fichiers/magasin.hpp"

#include <cerrno>
#include <chrono>

#include "fichiers/disque.hpp"
#include "fichiers/espace_actif.hpp"
#include "fichiers/noms.hpp"
#include "fichiers/ouvrir.hpp"
#include "fichiers/racines.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv::magasin {

namespace fs = std::filesystem;

// espace_actif() is read on each call, so a change of active space applies from the next operation
// on; the folder is created even when the caller only reads.
cadre::Resultat<fs::path> chemin_document(std::string_view nom) {
    if (!nom_document_valide(nom))
        return cadre::echec("Nom de fichier refusé : ", "File name not allowed: ", nom);
    auto racine = racine_donnees();
    if (!racine)
        return cadre::echec(
            "Dossier de données introuvable : ", "Data folder not found: ", racine.erreur());
    fs::path dossier = joindre_espace(*racine, espace_actif());
    if (int e = disque::creer_dossiers(dossier))
        return cadre::echec_systeme(
            e, "Dossier de données impossible à créer : ", "Couldn't create the data folder: ");
    return dossier / nom;
}

cadre::Resultat<std::optional<std::string>> lire(std::string_view nom) {
    auto p = chemin_document(nom);
    if (!p) return p.erreur();
    // A missing file is not an error: the result holds no text, which fichier_lire turns into
    // null.
    auto texte = disque::lire_texte(*p);
    if (!texte) return cadre::echec("Lecture impossible : ", "Couldn't read: ", texte.erreur());
    return texte;
}

cadre::Fait ecrire(std::string_view nom, std::string_view contenu) {
    auto p = chemin_document(nom);
    if (!p) return p.erreur();
    if (int e = disque::remplacer(*p, contenu))
        return cadre::echec_systeme(e, "Sauvegarde impossible : ", "Couldn't save: ");
    return {};
}

cadre::Fait mettre_de_cote(std::string_view nom, std::uint64_t secondes) {
    auto p = chemin_document(nom);
    if (!p) return p.erreur();
    // A document that does not exist leaves nothing to set aside, and that counts as success.
    if (!disque::existe(*p)) return {};
    // Several set-asides within one second each keep their own file.
    for (int rang = 1; rang <= 1000; ++rang) {
        // The rank is part of the name, so a clash within the same second tries rank 2, 3, and so
        // on up to 1000, then fails with EEXIST.
        fs::path vers = p->parent_path() / nom_mis_de_cote(nom, secondes, rang);
        int e = disque::renommer_sans_remplacer(*p, vers);
        // ENOENT while the document is now absent means it vanished between the check and the
        // rename; that also counts as done.
        if (e == 0 || (e == ENOENT && !disque::existe(*p))) return {};
        if (e != EEXIST)
            return cadre::echec_systeme(
                e, "Mise de côté impossible : ", "Couldn't set the file aside: ");
    }
    return cadre::echec_systeme(EEXIST,
                                "Mise de côté impossible : ", "Couldn't set the file aside: ");
}

// A clock before 1970 is clamped to 0 so the unsigned count never wraps.
std::uint64_t secondes_maintenant() {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Opens the root rather than the active space folder, and creates the root first so there is a
// folder to open.
cadre::Fait ouvrir_dossier() {
    auto racine = racine_donnees();
    if (!racine)
        return cadre::echec(
            "Dossier de données introuvable : ", "Data folder not found: ", racine.erreur());
    if (int e = disque::creer_dossiers(*racine))
        return cadre::echec_systeme(
            e, "Dossier de données impossible à créer : ", "Couldn't create the data folder: ");
    return ouvrir_avec_programme(*racine);
}

}  // namespace kv::magasin

namespace kv {

// Every command here is limited to the main window; the names, parameters and return kinds are
// what the web side calls.
void enregistrer_fichiers(cadre::Registre& r) {
    using cadre::Type;
    r.ajouter({.nom = "fichier_lire",
               .params = {{"nom", Type::texte}},
               .retour = cadre::retour::texte_ou_null,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   auto t = magasin::lire(a.texte("nom"));
                   if (!t) return cadre::erreur(t.erreur());
                   // *t tests the optional inside the result: text becomes a JSON string, and no
                   // file becomes an empty ok, matching the texte_ou_null return.
                   return *t ? cadre::ok(boost::json::string(**t)) : cadre::ok();
               }});
    r.ajouter({.nom = "fichier_ecrire",
               .params = {{"nom", Type::texte}, {"contenu", Type::texte}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   return cadre::repondre(magasin::ecrire(a.texte("nom"), a.texte("contenu")));
               }});
    r.ajouter({.nom = "fichier_mettre_de_cote",
               .params = {{"nom", Type::texte}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   // The current second is read at call time and passed in; mettre_de_cote uses it
                   // only to build the set-aside names.
                   return cadre::repondre(
                       magasin::mettre_de_cote(a.texte("nom"), magasin::secondes_maintenant()));
               }});
    // The folder the settings show, the one `dossier_donnees_ouvrir` opens.
    r.ajouter({.nom = "dossier_donnees_chemin",
               .retour = cadre::retour::texte,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) {
                   auto racine = racine_donnees();
                   if (!racine)
                       return cadre::erreur(
                           cadre::echec("Dossier de données introuvable : ",
                                        "Data folder not found: ", racine.erreur()));
                   // Unlike ouvrir_dossier, this does not create the folder; it only reports the
                   // path.
                   return cadre::ok(boost::json::string(racine->string()));
               }});
    r.ajouter({.nom = "dossier_donnees_ouvrir",
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) {
                   return cadre::repondre(magasin::ouvrir_dossier());
               }});
}

}  // namespace kv
