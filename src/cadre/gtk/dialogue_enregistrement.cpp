/*
 * Runs a modal native save chooser on the main thread through
 * `Fenetres::sur_principal_et_attendre`, and blocks the calling thread until the user answers. The
 * parent is the requested window, or else the fallback window. When neither exists, nothing is
 * shown and `sans_parent` is set. One filter is built from the request's label and pattern. An
 * accepted choice comes back as a filesystem path.
 */
#include "cadre/gtk/dialogue_enregistrement.hpp"

#include <gtk/gtk.h>

namespace cadre {

ChoixEnregistrement choisir_enregistrement(Fenetres& f, const DemandeEnregistrement& d) {
    ChoixEnregistrement choix;
    f.sur_principal_et_attendre([&] {
        GtkWindow* parent = f.fenetre(d.fenetre);
        // The fallback is tried only when the first label names no window and a fallback label was
        // given.
        if (!parent && !d.fenetre_repli.empty()) parent = f.fenetre(d.fenetre_repli);
        if (!parent) {
            choix.sans_parent = true;
            return;
        }
        GtkFileChooserNative* n = gtk_file_chooser_native_new(
            d.titre.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(n), TRUE);
        GtkFileChooser* c = GTK_FILE_CHOOSER(n);
        gtk_file_chooser_set_do_overwrite_confirmation(c, TRUE);
        GtkFileFilter* ff = gtk_file_filter_new();
        gtk_file_filter_set_name(ff, d.nom_filtre.c_str());
        gtk_file_filter_add_pattern(ff, d.motif.c_str());
        gtk_file_chooser_add_filter(c, ff);  // takes ownership
        if (d.dossier) gtk_file_chooser_set_current_folder(c, d.dossier->c_str());
        if (!d.nom_propose.empty()) gtk_file_chooser_set_current_name(c, d.nom_propose.c_str());
        // Cancelling or closing the dialog leaves `chemin` empty.
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(n)) == GTK_RESPONSE_ACCEPT) {
            if (gchar* nom = gtk_file_chooser_get_filename(c)) {
                choix.chemin = std::filesystem::path(nom);
                g_free(nom);
            }
        }
        // Reached on every path after creation, so the chooser is released whatever the user
        // answered.
        g_object_unref(n);
    });
    return choix;
}

}  // namespace cadre
