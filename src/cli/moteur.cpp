// kestrava-cli moteur OPERATION [ARG ...] [--langue fr|en] [--etat FICHIER]
// Runs one Engine operation on the Engine thread, each ARG passed as a string exactly as the web
// application passes it. Prints the result as the Engine returns it (JSON text or the scalar);
// an Engine error goes to standard error with exit code 1.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/langue.hpp"
#include "moteur_hote/fil_moteur.hpp"

namespace {
int usage() {
    std::cerr
        << "usage: kestrava-cli moteur OPERATION [ARG ...] [--langue fr|en] [--etat FICHIER]\n";
    return 2;
}

bool reussir(const kv::moteur::Moteur::Issue& i) {
    if (i.ok) return true;
    std::cerr << i.erreur << "\n";
    return false;
}
}  // namespace

int kv_cli_moteur(int argc, char** argv) {
    std::string op, langue, etat;
    std::vector<boost::json::value> args;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--langue" && i + 1 < argc) {
            langue = argv[++i];
        } else if (a == "--etat" && i + 1 < argc) {
            etat = argv[++i];
        } else if (op.empty()) {
            op = a;
        } else {
            args.emplace_back(boost::json::string(a));
        }
    }
    if (op.empty()) return usage();
    kv::FilMoteur fil;
    if (!langue.empty() && !reussir(fil.appeler("definirLangue", {boost::json::string(langue)})))
        return 1;
    if (!etat.empty()) {
        std::ifstream f(etat, std::ios::binary);
        if (!f) {
            std::cerr << kv::msg("Impossible de lire ", "Cannot read ", etat) << "\n";
            return 1;
        }
        std::stringstream ss;
        ss << f.rdbuf();
        if (!reussir(fil.appeler("chargerEtat", {boost::json::string(ss.str())}))) return 1;
    }
    auto issue = fil.appeler(op, std::move(args));
    if (!reussir(issue)) return 1;
    std::cout << issue.valeur.en_texte() << "\n";
    return 0;
}
