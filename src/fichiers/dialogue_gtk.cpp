// The save dialog as the file feature uses it: the shell's native chooser for text files.
#include "cadre/gtk/dialogue_enregistrement.hpp"
#include "fichiers/telechargements.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Save chooser bound to one window name; each call to choisir opens the chooser over that window,
// limited to *.txt files.
class DialogueGtk : public DialogueEnregistrement {
  public:
    DialogueGtk(cadre::Fenetres& f, std::string fenetre) : f_(f), fenetre_(std::move(fenetre)) {}

    cadre::Resultat<std::optional<fs::path>> choisir(const std::string& titre,
                                                     const std::string& filtre,
                                                     const std::optional<fs::path>& dossier,
                                                     const std::string& nom_propose) override {
        // The main window's name is passed as fenetre_repli beside the requested window name.
        auto choix = cadre::choisir_enregistrement(f_, {.titre = titre,
                                                        .nom_filtre = filtre,
                                                        .motif = "*.txt",
                                                        .dossier = dossier,
                                                        .nom_propose = nom_propose,
                                                        .fenetre = fenetre_,
                                                        .fenetre_repli = std::string(kPrincipale)});
        // sans_parent is the only outcome turned into a failure; any other outcome, including an
        // empty chemin, is passed on as it is.
        if (choix.sans_parent)
            return cadre::echec("Boîte d'enregistrement indisponible : fenêtre introuvable.",
                                "Save dialog unavailable: window not found.");
        return cadre::Resultat<std::optional<fs::path>>(std::move(choix.chemin));
    }

  private:
    cadre::Fenetres& f_;
    std::string fenetre_;
};

}  // namespace

// The caller owns the returned dialog, which keeps a reference to `fenetres`, so that object must
// outlive it.
std::unique_ptr<DialogueEnregistrement> dialogue_gtk(cadre::Fenetres& fenetres,
                                                     std::string fenetre) {
    return std::make_unique<DialogueGtk>(fenetres, std::move(fenetre));
}

}  // namespace kv
