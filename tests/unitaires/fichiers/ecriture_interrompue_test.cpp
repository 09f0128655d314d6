// A writer killed at random moments never leaves a broken state document; writers at the same
// time, in several processes and threads, never fail and never break it either.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "bac_a_sable.hpp"
#include "commun/json_js.hpp"
#include "fichiers/magasin.hpp"

namespace {

namespace fs = std::filesystem;

// Version i of the document: about 256 KiB, so a kill often lands in the middle of a write.
std::string version(int i) {
    boost::json::object o;
    o["version"] = i;
    o["contacts"] = std::string(256 * 1024, static_cast<char>('a' + i % 26));
    return kv::json_js(o);
}

// Transient files of `etat.json` left in the data folder.
int transitoires(const fs::path& dossier) {
    int n = 0;
    for (auto& e : fs::directory_iterator(dossier)) {
        const auto nom = e.path().filename().string();
        n += nom.starts_with(".etat.json.") && nom.ends_with(".tmp");
    }
    return n;
}

class EcritureInterrompue : public essai::BacASable {};

TEST_F(EcritureInterrompue, LeDocumentResteEntier) {
    // Made before the writers start, so they spend their time writing.
    std::vector<std::string> versions;
    for (int i = 0; i < 8; ++i) versions.push_back(version(i));
    ASSERT_TRUE(kv::magasin::ecrire("etat.json", versions[0]));
    std::mt19937 alea(12345);
    int coupees_en_cours = 0;
    int restes_avant = 0;
    for (int tour = 0; tour < 150; ++tour) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = tour + 1;; ++i)
                if (!kv::magasin::ecrire("etat.json", versions[i % versions.size()])) _exit(3);
        }
        usleep(std::uniform_int_distribution<int>(0, 30000)(alea));
        kill(pid, SIGKILL);
        int statut = 0;
        waitpid(pid, &statut, 0);
        ASSERT_TRUE(WIFSIGNALED(statut)) << "the writer stopped by itself";

        const std::string texte = essai::lire(donnees() / "etat.json");
        boost::system::error_code ec;
        auto v = boost::json::parse(texte, ec);
        ASSERT_FALSE(ec) << "tour " << tour << ": the document does not parse";
        const auto n = static_cast<std::size_t>(v.at("version").as_int64());
        ASSERT_LT(n, versions.size());
        ASSERT_EQ(texte, versions[n]) << "tour " << tour;
        const int restes = transitoires(donnees());
        if (restes > restes_avant) ++coupees_en_cours;
        restes_avant = restes;
    }
    // Some kills must have hit a write in progress, or the test proved nothing.
    EXPECT_GT(coupees_en_cours, 0);
    std::cout << coupees_en_cours << " kills out of 150 interrupted a write\n";
}

// A version names its writer at both ends, around a filler of its own: a read of a mix of two
// writes, or of a cut write, shows.
std::string version_de(const std::string& auteur, int i) {
    const std::string id = auteur + "-" + std::to_string(i);
    return id + "|" + std::string(16 * 1024 + i, static_cast<char>('a' + i % 26)) + "|" + id;
}

bool entiere(const std::string& t) {
    const auto a = t.find('|'), b = t.rfind('|');
    if (a == std::string::npos || a == b) return false;
    const std::string id = t.substr(0, a);
    if (t.substr(b + 1) != id) return false;
    const int i = std::stoi(id.substr(id.rfind('-') + 1));
    return t == version_de(id.substr(0, id.rfind('-')), i);
}

class EcrituresSimultanees : public essai::BacASable {};

TEST_F(EcrituresSimultanees, RienNEchoueNiNeSeMelange) {
    ASSERT_TRUE(kv::magasin::ecrire("etat.json", version_de("debut", 0)));
    constexpr int kProcessus = 2, kFils = 4, kEcritures = 60;
    // Each process writes from several threads at once; it fails if any write fails.
    auto ecrire_depuis = [](const std::string& auteur) {
        std::atomic<int> echecs{0};
        std::vector<std::thread> fils;
        for (int f = 0; f < kFils; ++f)
            fils.emplace_back([&, f] {
                for (int i = 0; i < kEcritures; ++i)
                    if (!kv::magasin::ecrire("etat.json",
                                             version_de(auteur + "." + std::to_string(f), i)))
                        ++echecs;
            });
        for (auto& t : fils) t.join();
        return echecs.load();
    };
    // The children inherit no lock held by the cleaner thread.
    kv::disque::attendre_menage();
    std::vector<pid_t> enfants;
    for (int p = 0; p < kProcessus; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // Leave without the parent's exit handlers (the sandbox would remove its folder).
        if (pid == 0) _exit(ecrire_depuis("p" + std::to_string(p)) == 0 ? 0 : 3);
        enfants.push_back(pid);
    }
    const int echecs_ici = ecrire_depuis("parent");
    int lectures = 0, cassees = 0;
    for (pid_t pid : enfants) {
        int statut = 0;
        while (waitpid(pid, &statut, WNOHANG) == 0) {
            ++lectures;
            cassees += !entiere(essai::lire(donnees() / "etat.json"));
        }
        EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "a write failed in a child";
    }
    EXPECT_EQ(echecs_ici, 0);
    EXPECT_EQ(cassees, 0) << "out of " << lectures << " reads";
    EXPECT_TRUE(entiere(essai::lire(donnees() / "etat.json")));
    EXPECT_EQ(transitoires(donnees()), 0);
}

}  // namespace
