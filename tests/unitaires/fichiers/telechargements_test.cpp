/*
 * Tests for saving downloads and for "save as". The telechargement_enregistrer command, called
 * through essai::Banc, cleans the name, keeps its letter case, numbers copies instead of
 * overwriting, and reads the download folder from user-dirs.dirs. It refuses a bad name, type or
 * byte list before anything is written. enregistrer_sous is driven by a scripted dialog: when a
 * chosen name only gains ".txt" and that file already exists, the dialog is asked again before
 * anything is replaced. Without a window, the command explains why it cannot run.
 */
#include "fichiers/telechargements.hpp"

#include <deque>
#include <thread>

#include "bac_a_sable.hpp"

namespace {

namespace fs = std::filesystem;

using essai::erreur;
using essai::valeur;
namespace json = boost::json;

class Telechargements : public essai::BacASable {
  protected:
    essai::Banc banc;
    // The default bytes 65, 66, 67 write "ABC".
    cadre::Issue enregistrer(const std::string& nom, json::array octets = {65, 66, 67}) {
        return banc.appeler("telechargement_enregistrer",
                            json::object{{"nom", nom}, {"octets", std::move(octets)}});
    }
};

TEST_F(Telechargements, NomNettoyeEtCasseGardee) {
    EXPECT_EQ(valeur(enregistrer("a/b:c.xlsx")),
              json::value((telechargements() / "a b c.xlsx").string()));
    // The bytes are written as they are, including 0 and 255. The spaces are trimmed but "CSV"
    // keeps its case.
    EXPECT_EQ(valeur(enregistrer("  Export.CSV ", {0, 255, 10})),
              json::value((telechargements() / "Export.CSV").string()));
    EXPECT_EQ(essai::lire(telechargements() / "a b c.xlsx"), "ABC");
    EXPECT_EQ(essai::lire(telechargements() / "Export.CSV"), std::string("\0\xff\n", 3));
}

TEST_F(Telechargements, JamaisDEcrasement) {
    essai::ecrire(telechargements() / "rapport.csv", "un");
    essai::ecrire(telechargements() / "rapport 2.csv", "deux");
    // "rapport.csv" and "rapport 2.csv" are taken, so the next number, 3, is used and both older
    // files are left as they were.
    EXPECT_EQ(valeur(enregistrer("rapport.csv")),
              json::value((telechargements() / "rapport 3.csv").string()));
    EXPECT_EQ(essai::photo(telechargements()),
              (std::map<std::string, std::string>{
                  {"rapport.csv", "un"}, {"rapport 2.csv", "deux"}, {"rapport 3.csv", "ABC"}}));
}

// Six threads each save 15 files under the same name with distinct contents. Finding 6 × 15 = 90
// distinct contents means no save replaced another.
TEST_F(Telechargements, EcrivainsSimultanesGardentChacunLeurFichier) {
    constexpr int kFils = 6, kParFil = 15;
    std::vector<std::thread> fils;
    std::vector<std::string> erreurs(kFils);
    for (int f = 0; f < kFils; ++f)
        fils.emplace_back([&, f] {
            for (int i = 0; i < kParFil; ++i) {
                auto r = kv::enregistrer_telechargement(
                    "export.csv", std::to_string(f) + "-" + std::to_string(i));
                if (!r) erreurs[f] = r.erreur().texte();
            }
        });
    for (auto& t : fils) t.join();
    for (auto& e : erreurs) EXPECT_EQ(e, "");
    std::set<std::string> contenus;
    for (auto& [nom, contenu] : essai::photo(telechargements())) contenus.insert(contenu);
    EXPECT_EQ(contenus.size(), static_cast<std::size_t>(kFils * kParFil));
}

TEST_F(Telechargements, DossierDesReglagesUtilisateur) {
    essai::ecrire(racine() / "config/user-dirs.dirs",
                  "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/dehors/T\\\"l\\u00e9\"\n");
    EXPECT_EQ(valeur(enregistrer("x.csv")), json::value((dehors() / "T\"lu00e9/x.csv").string()));
}

TEST_F(Telechargements, RefusSansRienEcrire) {
    struct Cas {
        json::value nom;
        json::array octets;
        const char* message;
    };
    // A name that cleans to nothing ("   ", "/:*") gets the empty-name message. The type is
    // checked next. Bytes must be integers from 0 to 255, so 256, 1.5, −1 and a string are all
    // refused.
    const Cas cas[] = {
        {"   ", {1}, "Nom de fichier vide."},
        {"/:*", {1}, "Nom de fichier vide."},
        {".csv", {1}, "Type de fichier refusé."},
        {"notes.txt", {1}, "Type de fichier refusé."},
        {"rapport", {1}, "Type de fichier refusé."},
        {"r.csv", {256}, "Octets invalides : des nombres entiers de 0 à 255 sont attendus."},
        {"r.csv", {1.5}, "Octets invalides : des nombres entiers de 0 à 255 sont attendus."},
        {"r.csv", {-1}, "Octets invalides : des nombres entiers de 0 à 255 sont attendus."},
        {"r.csv", {"a"}, "Octets invalides : des nombres entiers de 0 à 255 sont attendus."},
    };
    const auto avant = tout();
    for (const auto& c : cas) {
        auto r = banc.appeler("telechargement_enregistrer",
                              json::object{{"nom", c.nom}, {"octets", c.octets}});
        EXPECT_EQ(erreur(r), c.message) << json::serialize(c.nom);
    }
    EXPECT_EQ(tout(), avant);
    // A refused call does not even create the downloads folder.
    EXPECT_FALSE(fs::exists(telechargements()));
}

// A save dialog that answers from a script and records what it was asked.
struct DialogueEcrit : kv::DialogueEnregistrement {
    // Scripted answers, used in order. Once they run out, each call answers nullopt, as a
    // cancelled dialog would.
    std::deque<std::optional<fs::path>> reponses;
    std::vector<std::pair<std::string, std::string>> demandes;  // folder, proposed name

    cadre::Resultat<std::optional<fs::path>> choisir(const std::string&, const std::string&,
                                                     const std::optional<fs::path>& dossier,
                                                     const std::string& nom) override {
        // The folder is recorded as an empty string when the dialog was opened without one.
        demandes.emplace_back(dossier ? dossier->string() : "", nom);
        if (reponses.empty()) return cadre::Resultat<std::optional<fs::path>>(std::nullopt);
        auto r = reponses.front();
        reponses.pop_front();
        return cadre::Resultat<std::optional<fs::path>>(r);
    }
};

class EnregistrerSous : public essai::BacASable {
  protected:
    cadre::Resultat<std::optional<fs::path>> enregistrer(DialogueEcrit& d, const std::string& nom,
                                                         const std::string& contenu) {
        return kv::enregistrer_sous(d, nom, contenu, "Exporter le transcript", "Fichier texte");
    }
};

// "notes" becomes notes.txt, which was never confirmed and already exists, so the dialog is opened
// again on that file. With no answer left, the user cancels: the result succeeds with no path and
// the file keeps its content.
TEST_F(EnregistrerSous, NomSansExtensionNEcrasePasUnFichierNonConfirme) {
    essai::ecrire(dehors() / "notes.txt", "précieux");
    DialogueEcrit d;
    d.reponses = {dehors() / "notes"};  // then the user cancels the second dialog
    auto r = enregistrer(d, "Transcript a/b", "texte");
    ASSERT_TRUE(r) << r.erreur().texte();
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(essai::lire(dehors() / "notes.txt"), "précieux");
    ASSERT_EQ(d.demandes.size(), 2u);
    // The first dialog has no folder and proposes the cleaned name, with "a/b" becoming "a b".
    EXPECT_EQ(d.demandes[0], std::make_pair(std::string(), std::string("Transcript a b")));
    // Asked again about the very file that would be replaced.
    EXPECT_EQ(d.demandes[1], std::make_pair(dehors().string(), std::string("notes.txt")));

    // Confirming notes.txt itself in the dialog replaces it.
    DialogueEcrit d2;
    // The second answer names notes.txt itself, so it counts as confirmed and the file is
    // replaced.
    d2.reponses = {dehors() / "notes", dehors() / "notes.txt"};
    auto r2 = enregistrer(d2, "x", "nouveau");
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->value(), dehors() / "notes.txt");
    EXPECT_EQ(essai::lire(dehors() / "notes.txt"), "nouveau");
}

// Both calls share d, and each call uses one answer. The first writes notes.txt without asking
// again, since that file does not exist. The second names notes.md with its extension, so it
// replaces that file directly.
TEST_F(EnregistrerSous, ExtensionsEtRemplacementConfirme) {
    essai::ecrire(dehors() / "notes.md", "ancien");
    DialogueEcrit d;
    d.reponses = {dehors() / "notes", dehors() / "notes.md"};
    auto a = enregistrer(d, "x", "é");
    auto b = enregistrer(d, "x", "remplacé");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->value(), dehors() / "notes.txt");
    EXPECT_EQ(b->value(), dehors() / "notes.md");
    EXPECT_EQ(essai::photo(dehors()),
              (std::map<std::string, std::string>{{"notes.txt", "é"}, {"notes.md", "remplacé"}}));
}

TEST_F(EnregistrerSous, EchecDEcriture) {
    DialogueEcrit d;
    // The folder does not exist, so the write fails and the error starts with the save-failure
    // prefix.
    d.reponses = {dehors() / "absent/notes.txt"};
    auto r = enregistrer(d, "x", "y");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.erreur().texte().starts_with("Enregistrement impossible : "))
        << r.erreur().texte();
}

// This Banc has no window, so the command cannot open a dialog and returns an explanation instead.
TEST_F(EnregistrerSous, SansFenetreLaCommandeExpliquePourquoi) {
    essai::Banc banc;
    auto r =
        banc.appeler("texte_enregistrer_sous",
                     json::object{{"nom", "a"}, {"contenu", "b"}, {"titre", "t"}, {"filtre", "f"}});
    EXPECT_EQ(erreur(r), "Boîte d'enregistrement indisponible : aucune fenêtre dans ce mode.");
}

}  // namespace
