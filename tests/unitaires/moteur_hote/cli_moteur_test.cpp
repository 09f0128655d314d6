// kestrava-cli moteur: arguments as strings, --langue, --etat, exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {
struct Sortie {
    int code;
    std::string texte;
};

// Runs KV_CLI with the moteur subcommand through the shell, with stderr folded into stdout so
// error messages land in texte; args are pasted into the command unquoted, so callers wrap JSON
// and paths in single quotes themselves.
Sortie lancer(const std::string& args) {
    std::string cmd = std::string("'") + KV_CLI + "' moteur " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string s;
    std::array<char, 4096> buf;
    while (auto n = fread(buf.data(), 1, buf.size(), p)) s.append(buf.data(), n);
    int st = pclose(p);
    // pclose gives a raw wait status; WEXITSTATUS pulls out the code the process passed to exit.
    return {WEXITSTATUS(st), s};
}
}  // namespace

TEST(CliMoteur, ScalairesJsonEtErreurs) {
    auto r = lancer("langue --langue en-GB");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.texte, "en\n");
    r = lancer("traductionsManquantes");
    EXPECT_EQ(r.texte, "{}\n");
    r = lancer("nExistePas");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.texte, "Fonction du moteur inconnue : nExistePas\n");
    r = lancer("chargerEtat '{\"reglages\":{}}'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.texte, "ok\n");
    // An empty state string is refused with exit code 1, while an empty JSON object above loads.
    r = lancer("chargerEtat ''");
    EXPECT_EQ(r.code, 1);
}

TEST(CliMoteur, EtatChargeDepuisUnFichier) {
    auto chemin = std::filesystem::temp_directory_path() / "kv_cli_etat.json";
    {
        std::ofstream f(chemin);
        // Truncated JSON with an unclosed array, so --etat must fail before the langue function is
        // reached.
        f << "{\"contacts\": [1,";
    }
    auto r = lancer("langue --etat '" + chemin.string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.texte, "Ce fichier n'est pas un JSON valide.\n");
    {
        std::ofstream f(chemin);
        f << "{\"contacts\": []}";
    }
    r = lancer("langue --etat '" + chemin.string() + "'");
    EXPECT_EQ(r.code, 0);
    std::filesystem::remove(chemin);
}
