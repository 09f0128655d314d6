// kestrava-cli: runs host commands and Engine operations without a window, for tests and
// benchmarks. Same command code, same permission check, same data folders as the application.
//
//   kestrava-cli commande NOM [ARGS_JSON] [--fenetre LABEL] [--sortie FICHIER --duree-ms N]
//   kestrava-cli moteur OPERATION [ARG ...] [--langue fr|en] [--etat FICHIER]
//   kestrava-cli commandes-ts    prints web/src/hote/commandes.ts, the page's typed command map
//
// Exit codes: 0 success, 1 the command or operation failed, 2 the call was refused.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cadre/pool.hpp"
#include "commun/json_js.hpp"
#include "lib/application.hpp"
#include "lib/demarrage.hpp"
#include "lib/lancement.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace {

// Channel that writes each message preceded by its length (4 bytes, little-endian) to a file.
class CanalFichier : public cadre::Canal {
  public:
    explicit CanalFichier(const std::string& chemin)
        : f_(chemin, std::ios::binary | std::ios::trunc) {}
    bool ouvert() const { return f_.good(); }
    bool envoyer(std::span<const std::uint8_t> m) override {
        std::lock_guard l(m_);
        if (ferme_) return false;
        std::uint32_t n = static_cast<std::uint32_t>(m.size());
        unsigned char t[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                              static_cast<unsigned char>(n >> 16),
                              static_cast<unsigned char>(n >> 24)};
        f_.write(reinterpret_cast<const char*>(t), 4);
        f_.write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size()));
        return f_.good();
    }
    void fermer() {
        std::lock_guard l(m_);
        ferme_ = true;
        f_.flush();
    }

  private:
    std::mutex m_;
    std::ofstream f_;
    bool ferme_ = false;
};

int usage() {
    std::cerr
        << "usage: kestrava-cli commande NOM [ARGS_JSON] [--fenetre LABEL] [--sortie FICHIER "
           "--duree-ms N]\n"
           "       kestrava-cli moteur OPERATION [ARG ...] [--langue fr|en] [--etat FICHIER]\n"
           "       kestrava-cli commandes-ts\n";
    return 2;
}

struct Resultat {
    cadre::Issue issue;
};

cadre::Issue appeler(cadre::Repartiteur& rep, cadre::ExecuteurSimple& ex, cadre::Appel appel) {
    return cadre::appeler_en_attendant(rep, ex, std::move(appel));
}

int commande(int argc, char** argv) {
    if (argc < 1) return usage();
    cadre::Appel appel;
    appel.nom = argv[0];
    appel.fenetre = std::string(kv::kPrincipale);
    std::string sortie;
    long duree_ms = 0;
    bool args_vus = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--fenetre" && i + 1 < argc) {
            appel.fenetre = argv[++i];
        } else if (a == "--sortie" && i + 1 < argc) {
            sortie = argv[++i];
        } else if (a == "--duree-ms" && i + 1 < argc) {
            duree_ms = std::stol(argv[++i]);
        } else if (!args_vus) {
            boost::system::error_code ec;
            auto v = kv::lire_json(a, ec);
            if (ec || !v.is_object()) {
                std::cerr << kv::msg("Arguments invalides : un objet JSON est attendu",
                                     "Invalid arguments: a JSON object is expected")
                          << "\n";
                return 2;
            }
            appel.args = std::move(v.get_object());
            args_vus = true;
        } else {
            return usage();
        }
    }

    cadre::Registre registre;
    kv::enregistrer_commandes(registre, true);
    cadre::ExecuteurSimple ex{4, "kestrava-pool"};
    cadre::Repartiteur rep(registre, ex, kv::textes_refus());

    std::shared_ptr<CanalFichier> canal;
    if (!sortie.empty()) {
        canal = std::make_shared<CanalFichier>(sortie);
        if (!canal->ouvert()) {
            std::cerr << kv::msg("Impossible d'écrire ", "Cannot write ", sortie) << "\n";
            return 1;
        }
        if (auto* c = registre.trouver(appel.nom))
            for (auto& p : c->params)
                if (p.type == cadre::Type::canal) appel.canaux[p.nom] = canal;
    }

    const std::string nom = appel.nom;
    const std::string fenetre = appel.fenetre;
    cadre::Issue issue = appeler(rep, ex, std::move(appel));
    if (auto* e = std::get_if<cadre::Erreur>(&issue.reponse)) {
        std::cerr << e->texte << "\n";
        return issue.refusee ? 2 : 1;
    }
    if (auto* o = std::get_if<cadre::Octets>(&issue.reponse)) {
        std::fwrite(o->data(), 1, o->size(), stdout);
    } else {
        std::cout << kv::json_js(std::get<boost::json::value>(issue.reponse)) << "\n";
    }
    if (canal) {
        std::this_thread::sleep_for(std::chrono::milliseconds(duree_ms));
        // A started stream is stopped by its sibling command (audio_demarrer -> audio_arreter).
        if (nom.ends_with("_demarrer")) {
            cadre::Appel arret;
            arret.nom = nom.substr(0, nom.size() - 9) + "_arreter";
            arret.fenetre = fenetre;
            if (registre.trouver(arret.nom)) appeler(rep, ex, std::move(arret));
        }
        canal->fermer();
    }
    std::fflush(stdout);
    return 0;
}

// The page's typed command map, from the declarations of a product build: commands of test builds
// are left out, so the map is the same whichever build prints it.
int commandes_ts() {
    cadre::Registre registre;
    kv::enregistrer_commandes(registre, false);
    std::cout << cadre::module_typescript(
        registre,
        "// Generated from the host's command declarations by `kestrava-cli commandes-ts`: do not\n"
        "// edit. Regenerate with `build/kestrava-cli commandes-ts > web/src/hote/commandes.ts`.\n",
        [](const cadre::Commande& c) { return c.nom.starts_with("test_"); });
    return 0;
}

}  // namespace

int kv_cli_moteur(int argc, char** argv);

int main(int argc, char** argv) {
    kv::installer_crochet_panique();
    if (auto l = kv::langue_lancement()) kv::definir_langue(*l);
    if (argc < 2) return usage();
    std::string mode = argv[1];
    if (mode == "commande") return commande(argc - 2, argv + 2);
    if (mode == "moteur") return kv_cli_moteur(argc - 2, argv + 2);
    if (mode == "commandes-ts" && argc == 2) return commandes_ts();
    return usage();
}
