/*
 * Builds and starts the command that opens the desktop's sound settings for a page.
 * commande_reglages chooses the program through an injected presence test, so the choice can be
 * checked without searching PATH. ouvrir_reglages supplies the real PATH lookup, turns the strings
 * into a null-terminated argv and starts the program without waiting for it.
 */
#include "audio/reglages.hpp"

#include <glib.h>

#include "cadre/gtk/erreur_glib.hpp"

namespace kv::audio {

std::optional<std::vector<std::string>> commande_reglages(
    std::string_view page, const std::function<bool(const char*)>& present) {
    // Any page other than these two gets no command, and ouvrir_reglages then fails before it
    // starts anything.
    if (page != "micro" && page != "son") return std::nullopt;
    if (present("gnome-control-center"))
        return std::vector<std::string>{"gnome-control-center", "sound"};
    // pavucontrol's tabs: 3 output devices, 4 input devices.
    return std::vector<std::string>{"pavucontrol", page == "micro" ? "--tab=4" : "--tab=3"};
}

cadre::Fait ouvrir_reglages(std::string_view page) {
    // The probe only keeps whether GLib found the program, and frees the path GLib allocated for
    // it.
    auto argv = commande_reglages(page, [](const char* p) {
        gchar* chemin = g_find_program_in_path(p);
        const bool ok = chemin != nullptr;
        g_free(chemin);
        return ok;
    });
    if (!argv) return cadre::echec("?", "?");
    std::vector<gchar*> args;
    // The pointers point into the strings of *argv, so argv must stay alive until g_spawn_async
    // returns.
    for (auto& a : *argv) args.push_back(a.data());
    args.push_back(nullptr);
    GError* erreur = nullptr;
    // Argument list, no shell; GLib reaps the child itself.
    if (!g_spawn_async(nullptr, args.data(), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, nullptr, &erreur)) {
        const std::string programme = (*argv)[0];
        return cadre::echec_glib(erreur,
                                 "Réglages du son impossibles à ouvrir (" + programme + ") : ",
                                 "Couldn't open the sound settings (" + programme + "): ");
    }
    return {};
}

}  // namespace kv::audio
