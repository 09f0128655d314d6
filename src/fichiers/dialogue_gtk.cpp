// The save dialog on GTK: a native file chooser (portal-aware), always driven from the main thread.
#include <gtk/gtk.h>

#include "cadre/fenetres.hpp"
#include "fichiers/telechargements.hpp"
#include "lib/langue.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

class DialogueGtk : public DialogueEnregistrement {
  public:
    DialogueGtk(cadre::Fenetres& f, std::string fenetre) : f_(f), fenetre_(std::move(fenetre)) {}

    cadre::Resultat<std::optional<fs::path>> choisir(const std::string& titre, const std::string& filtre,
                                         const std::optional<fs::path>& dossier,
                                         const std::string& nom_propose) override {
        std::optional<fs::path> choisi;
        bool sans_parent = false;
        f_.sur_principal_et_attendre([&] {
            GtkWindow* parent = f_.fenetre(fenetre_);
            if (!parent) parent = f_.fenetre("principale");
            if (!parent) {
                sans_parent = true;
                return;
            }
            GtkFileChooserNative* d = gtk_file_chooser_native_new(
                titre.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
            gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
            GtkFileChooser* c = GTK_FILE_CHOOSER(d);
            gtk_file_chooser_set_do_overwrite_confirmation(c, TRUE);
            GtkFileFilter* ff = gtk_file_filter_new();
            gtk_file_filter_set_name(ff, filtre.c_str());
            gtk_file_filter_add_pattern(ff, "*.txt");
            gtk_file_chooser_add_filter(c, ff);  // takes ownership
            if (dossier) gtk_file_chooser_set_current_folder(c, dossier->c_str());
            if (!nom_propose.empty()) gtk_file_chooser_set_current_name(c, nom_propose.c_str());
            if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
                if (gchar* nom = gtk_file_chooser_get_filename(c)) {
                    choisi = fs::path(nom);
                    g_free(nom);
                }
            }
            g_object_unref(d);
        });
        if (sans_parent)
            return cadre::echec("Boîte d'enregistrement indisponible : fenêtre introuvable.",
                    "Save dialog unavailable: window not found.");
        return cadre::Resultat<std::optional<fs::path>>(std::move(choisi));
    }

  private:
    cadre::Fenetres& f_;
    std::string fenetre_;
};

}  // namespace

std::unique_ptr<DialogueEnregistrement> dialogue_gtk(cadre::Fenetres& fenetres,
                                                     std::string fenetre) {
    return std::make_unique<DialogueGtk>(fenetres, std::move(fenetre));
}

}  // namespace kv
