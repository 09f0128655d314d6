/*
 * Restarts the program. arguments_du_processus reads the current argv from /proc, and arguments
 * filters it. lancer releases the single-instance lock, then starts the same executable
 * asynchronously with those arguments.
 */
#include "arriere_plan/relance.hpp"

#include <glib.h>

#include <fstream>
#include <iterator>

#include "arriere_plan/ouverture_session.hpp"
#include "cadre/instance.hpp"
#include "lib/identite.hpp"

namespace kv::relance {

std::vector<std::string> arguments(const std::vector<std::string>& actuels, bool fenetre_visible) {
    std::vector<std::string> r;
    // Deep links are recognised by the "<scheme>:" prefix.
    const std::string lien = std::string(kSchemaLiens) + ":";
    for (const auto& a : actuels) {
        if (a == "--demarrage" && fenetre_visible) continue;
        if (a.starts_with(lien)) continue;
        r.push_back(a);
    }
    return r;
}

// The kernel separates arguments with NULs and ends with one. The trailing NUL adds no empty
// entry, but an empty argument in the middle is kept. "kv\0--demarrage\0" gives {"--demarrage"}
// once the program is removed.
std::vector<std::string> arguments_du_processus() {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string tout((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> r;
    std::size_t debut = 0;
    while (debut < tout.size()) {
        std::size_t fin = tout.find('\0', debut);
        if (fin == std::string::npos) fin = tout.size();
        r.emplace_back(tout, debut, fin - debut);
        debut = fin + 1;
    }
    if (!r.empty()) r.erase(r.begin());
    return r;
}

bool lancer(const std::vector<std::string>& arguments) {
    auto exe = ouverture_session::executable_courant();
    if (!exe) return false;
    cadre::liberer_instance_unique();
    std::vector<char*> argv;
    argv.push_back(exe->data());
    // argv needs mutable char*, so the arguments are copied. These copies and exe outlive the
    // spawn call. exe is the absolute path read from /proc, which is why no PATH search is needed.
    std::vector<std::string> copie = arguments;
    for (auto& a : copie) argv.push_back(a.data());
    argv.push_back(nullptr);
    // GLib closes every other descriptor in the child: nothing of this process leaks into it.
    GError* e = nullptr;
    // The GError is freed; the caller only learns success or failure.
    const bool ok = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                  nullptr, &e);
    if (e) g_error_free(e);
    return ok;
}

}  // namespace kv::relance
