// Writes the page's typed map of the Engine operations (web/src/moteur/operations.ts) from their
// declarations, or checks that the committed file is up to date.
//
//   kv_operations_ts                  prints the module
//   kv_operations_ts --ecrire FILE    writes it (atomically)
//   kv_operations_ts --verifier FILE  fails, saying how to regenerate, when FILE differs
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "moteur/src/moteur.hpp"

namespace {

constexpr const char* kRegenerer =
    "ninja -C <build> kv_operations_ts && <build>/moteur/kv_operations_ts --ecrire "
    "web/src/moteur/operations.ts";

std::string module_ts() {
    std::string r =
        "// Generated from the Engine's operation declarations (moteur/, struct Operation): do not "
        "edit.\n"
        "// Regenerate: " +
        std::string(kRegenerer) +
        "\n"
        "\n"
        "/** Any JSON value; a structured argument may also be passed as its JSON text. */\n"
        "export type Json = unknown;\n"
        "\n"
        "/** The Engine's interface language. */\n"
        "export type Langue = \"fr\" | \"en\";\n"
        "\n"
        "/** Each operation: its arguments as the page passes them, and what it resolves with. */\n"
        "// prettier-ignore\n"
        "export interface Operations {\n";
    for (const auto& op : kv::moteur::operations()) {
        r += "  ";
        r += op.nom;
        r += ": { arguments: ";
        r += op.arguments;
        r += "; resultat: ";
        r += op.resultat;
        r += " };\n";
    }
    r += "}\n"
         "\n"
         "export type NomOperation = keyof Operations;\n";
    return r;
}

bool lire(const std::string& chemin, std::string& contenu) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    contenu = s.str();
    return true;
}

// Written beside the target then renamed over it, so the file is never half-written.
bool ecrire(const std::string& chemin, const std::string& contenu) {
    std::string temporaire = chemin + ".tmp";
    {
        std::ofstream f(temporaire, std::ios::binary | std::ios::trunc);
        if (!f || !(f << contenu) || !f.flush()) return false;
    }
    std::error_code e;
    std::filesystem::rename(temporaire, chemin, e);
    return !e;
}

}  // namespace

int main(int argc, char** argv) {
    std::string texte = module_ts();
    if (argc == 1) {
        std::cout << texte;
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--ecrire") {
        if (ecrire(argv[2], texte)) return 0;
        std::cerr << "kv_operations_ts: cannot write " << argv[2] << "\n";
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--verifier") {
        std::string present;
        if (lire(argv[2], present) && present == texte) return 0;
        std::cerr
            << argv[2]
            << " is stale: the Engine's operation declarations changed.\nRegenerate it with:\n  "
            << kRegenerer << "\n";
        return 1;
    }
    std::cerr << "usage: kv_operations_ts [--ecrire FILE | --verifier FILE]\n";
    return 2;
}
