// A writer killed at random moments never leaves a broken state document.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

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

class EcritureInterrompue : public essai::BacASable {};

TEST_F(EcritureInterrompue, LeDocumentResteEntier) {
    // Made before the writers start, so they spend their time writing.
    std::vector<std::string> versions;
    for (int i = 0; i < 8; ++i) versions.push_back(version(i));
    ASSERT_TRUE(kv::magasin::ecrire("etat.json", versions[0]));
    std::mt19937 alea(12345);
    int coupees_en_cours = 0;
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
        if (fs::exists(donnees() / "etat.json.tmp")) ++coupees_en_cours;
    }
    // Some kills must have hit a write in progress, or the test proved nothing.
    EXPECT_GT(coupees_en_cours, 0);
    std::cout << coupees_en_cours << " kills out of 150 interrupted a write\n";
}

}  // namespace
