// Test fixtures of the data features: a private home with every XDG folder in it (stable paths for
// the whole process, emptied before each test), a desktop handler that records what it is asked to
// open; commands run through the shared harness (banc_commandes.hpp).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "banc_commandes.hpp"
#include "fichiers/disque.hpp"
#include "fichiers/espace_actif.hpp"
#include "lib/langue.hpp"

namespace essai {

namespace fs = std::filesystem;

inline std::string lire(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void ecrire(const fs::path& p, std::string_view contenu) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << contenu;
}

// Every entry under a folder with its kind and content, to show that a refusal changed nothing.
inline std::map<std::string, std::string> photo(const fs::path& racine) {
    kv::disque::attendre_menage();
    std::map<std::string, std::string> r;
    if (!fs::exists(racine)) return r;
    for (auto it = fs::recursive_directory_iterator(racine);
         it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = it->path().lexically_relative(racine).string();
        if (it->is_symlink())
            r[rel] = "lien:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            r[rel] = "dossier";
        else
            r[rel] = lire(it->path());
    }
    return r;
}

class BacASable : public ::testing::Test {
  public:
    // The same folder for the whole process: desktop libraries read these variables once.
    static const fs::path& racine() {
        // Never destroyed, so the exit handler can still read it.
        static const fs::path* r = new fs::path([] {
            char modele[] = "/tmp/kv-essai-XXXXXX";
            fs::path p = ::mkdtemp(modele);
            setenv("HOME", p.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (p / "config").c_str(), 1);
            setenv("XDG_DATA_HOME", (p / "data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (p / "cache").c_str(), 1);
            unsetenv("XDG_DOWNLOAD_DIR");
            installer_ouvreur(p);
            std::atexit([] {
                std::error_code ec;
                fs::remove_all(racine(), ec);
            });
            return p;
        }());
        return *r;
    }

    fs::path donnees() const { return racine() / "config/io.kestrava.windows"; }
    fs::path local() const { return racine() / "data/io.kestrava.windows"; }
    fs::path temporaire() const { return racine() / "cache/io.kestrava.windows"; }
    fs::path telechargements() const { return racine() / "Downloads"; }
    fs::path dehors() const { return racine() / "dehors"; }  // outside every root
    fs::path journal_ouvreur() const { return racine() / "ouverts.log"; }

    // Everything the product could have written, and the scratch folder.
    std::map<std::string, std::string> tout() const {
        std::map<std::string, std::string> r;
        const std::pair<const char*, fs::path> dossiers[] = {{"donnees", donnees()},
                                                             {"local", local()},
                                                             {"temporaire", temporaire()},
                                                             {"telechargements", telechargements()},
                                                             {"dehors", dehors()}};
        for (const auto& [nom, d] : dossiers) {
            if (fs::exists(d)) r[nom] = "dossier";
            for (auto& [k, v] : photo(d)) r[std::string(nom) + "/" + k] = v;
        }
        return r;
    }

    // Paths the desktop handler was asked to open, waiting up to 10 s for `n` of them.
    std::vector<std::string> ouverts(std::size_t n) const {
        std::vector<std::string> l;
        for (int i = 0; i < 500; ++i) {
            l.clear();
            std::istringstream s(lire(journal_ouvreur()));
            for (std::string ligne; std::getline(s, ligne);) l.push_back(ligne);
            if (l.size() >= n) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return l;
    }

  protected:
    void SetUp() override {
        racine();
        std::error_code ec;
        for (const auto& d : {donnees(), local(), temporaire(), telechargements(), dehors()})
            fs::remove_all(d, ec);
        fs::remove(racine() / "config/user-dirs.dirs", ec);
        fs::remove(journal_ouvreur(), ec);
        fs::create_directories(dehors());
        kv::definir_espace_actif("");
        kv::definir_langue("fr");
    }

  private:
    static void installer_ouvreur(const fs::path& p) {
        const fs::path script = p / "ouvreur.sh";
        ecrire(script,
               "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + (p / "ouverts.log").string() + "\n");
        fs::permissions(script, fs::perms::owner_all);
        ecrire(p / "data/applications/kv-essai.desktop",
               "[Desktop Entry]\nType=Application\nName=Essai\nNoDisplay=true\nExec=" +
                   script.string() +
                   " %f\nMimeType=application/pdf;inode/directory;text/plain;image/png;\n");
        ecrire(p / "config/mimeapps.list",
               "[Default Applications]\napplication/pdf=kv-essai.desktop\n"
               "inode/directory=kv-essai.desktop\ntext/plain=kv-essai.desktop\n"
               "image/png=kv-essai.desktop\n");
    }
};

using Banc = BancCommandes;

inline std::string erreur(const cadre::Issue& i) {
    auto* e = std::get_if<cadre::Erreur>(&i.reponse);
    return e ? e->texte : std::string("(pas d'erreur)");
}

inline boost::json::value valeur(const cadre::Issue& i) {
    auto* v = std::get_if<boost::json::value>(&i.reponse);
    return v ? *v : boost::json::value("(erreur: " + erreur(i) + ")");
}

}  // namespace essai
