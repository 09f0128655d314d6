/*
 * Tests the espace_activer and espaces_fs commands end to end, each called through essai::Banc
 * with a JSON object inside the sandbox of essai::BacASable, which provides the donnees, local and
 * dehors folders and tout() to snapshot the disk. valeur and erreur take the result or the message
 * out of the returned Issue. Many tests take tout() before and after a call to show that a refused
 * request touched nothing. Tests that switch language with kv::definir_langue set French back
 * before ending, since later assertions expect French messages.
 */
#include "bac_a_sable.hpp"
#include "espaces/regles.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using essai::erreur;
using essai::valeur;

class Espaces : public essai::BacASable {
  protected:
    essai::Banc banc;

    cadre::Issue activer(const std::string& dossier) {
        return banc.appeler("espace_activer", json::object{{"dossier", dossier}});
    }
    // Builds the espaces_fs request: op, racineNom and chemin are always sent, vers and contenu
    // only when they are not JSON null, so a test can leave the destination out entirely.
    cadre::Issue fs_op(const std::string& op, const std::string& racine, const std::string& chemin,
                       json::value vers = nullptr, json::value contenu = nullptr) {
        json::object a{{"op", op}, {"racineNom", racine}, {"chemin", chemin}};
        if (!vers.is_null()) a["vers"] = vers;
        if (!contenu.is_null()) a["contenu"] = contenu;
        return banc.appeler("espaces_fs", a);
    }
};

TEST_F(Espaces, DossiersDEspaceRefuses) {
    // A valid space is activated first, so the refusals below can be seen to leave it active.
    ASSERT_EQ(valeur(activer("Espaces/avant")), json::value(nullptr));
    const auto avant = tout();
    // Refused cases: the reserved name Sauvegardes, an empty or missing name, a space, a dot,
    // "..", a nested folder, another parent, an absolute path, a lowercase parent, a leading "./",
    // 81 characters and a non-ASCII letter.
    for (std::string d : std::vector<std::string>{
             "Espaces/Sauvegardes", "Espaces/", "Espaces", "Espaces/a b", "Espaces/a.b",
             "Espaces/..", "Espaces/a/b", "Autre/a", "/Espaces/a", "espaces/a", "./Espaces/a",
             "Espaces/" + std::string(81, 'a'), "Espaces/é"}) {
        EXPECT_EQ(erreur(activer(d)), "Dossier d'espace refusé.") << d;
    }
    EXPECT_EQ(tout(), avant);
    EXPECT_EQ(kv::espace_actif(), "Espaces/avant");
}

TEST_F(Espaces, ActiverCreeLesDeuxRacines) {
    // 5 + 75 = 80 characters, the longest name the rule accepts.
    const std::string nom = "Ab_9-" + std::string(75, 'z');  // 80 characters
    ASSERT_EQ(valeur(activer("Espaces/" + nom)), json::value(nullptr));
    EXPECT_TRUE(fs::is_directory(donnees() / "Espaces" / nom));
    EXPECT_TRUE(fs::is_directory(local() / "Espaces" / nom));
    EXPECT_EQ(kv::espace_actif(), "Espaces/" + nom);
    // "" and "." are accepted as active values and reported back as they were given.
    for (const char* d : {"", "."}) {
        ASSERT_EQ(valeur(activer(d)), json::value(nullptr));
        EXPECT_EQ(kv::espace_actif(), d);
    }
}

TEST_F(Espaces, CreationImpossibleLaisseLEspaceActif) {
    ASSERT_EQ(valeur(activer("Espaces/a")), json::value(nullptr));
    // The local root is a file: no folder can be made there.
    fs::remove_all(local());
    essai::ecrire(local(), "bouchon");
    auto r = activer("Espaces/b");
    // The error carries a fixed prefix before the system's reason, and the previously active space
    // is kept.
    EXPECT_TRUE(erreur(r).starts_with("Dossier de l'espace impossible à créer : ")) << erreur(r);
    EXPECT_EQ(kv::espace_actif(), "Espaces/a");
}

TEST_F(Espaces, CheminsRefusesAvantToutAcces) {
    essai::ecrire(donnees() / "etat.json", "{}");
    const auto avant = tout();
    const char* refuses[] = {
        "",
        "/etat.json",
        "../etat.json",
        "Espaces/../etat.json",
        "./etat.json",
        "Espaces/./a",
        "Espaces//a",
        "Espaces/",
        "C:/etat.json",
        "Espaces\\a",
        "Espaces/a:b",
        "Autre",
        "espaces",
        "etat.json.tmp",
        "Sauvegardes",
        ".",
    };
    // Each bad path gives the same refusal with every operation, even an unknown one, which shows
    // the path is checked before the operation.
    for (std::string c : refuses)
        for (const char* op :
             {"lire", "ecrire", "copier", "deplacer", "creer", "lister", "inconnue"})
            EXPECT_EQ(erreur(fs_op(op, "donnees", c, "Espaces/x", "y")), "Chemin refusé.")
                << op << " " << c;
    // The length constructor keeps the embedded NUL, so all 11 bytes reach the command.
    EXPECT_EQ(erreur(fs_op("lire", "donnees", std::string("etat.json\0x", 11))), "Chemin refusé.");
    // "Espaces/" plus 393 characters is 401 bytes, one over the limit; the same with 392 further
    // down is exactly 400 and is accepted.
    EXPECT_EQ(erreur(fs_op("lire", "donnees", "Espaces/" + std::string(393, 'a'))),
              "Chemin refusé.");
    // A valid path, a wrong destination.
    EXPECT_EQ(erreur(fs_op("copier", "donnees", "etat.json", "../x")), "Chemin refusé.");
    // deplacer with no vers is refused as a bad path, not as a missing argument.
    EXPECT_EQ(erreur(fs_op("deplacer", "donnees", "etat.json")), "Chemin refusé.");
    // The order of the checks: path, root, then operation.
    EXPECT_EQ(erreur(fs_op("inconnue", "autre", "../x")), "Chemin refusé.");
    // Root names are case-sensitive: "Donnees" is not "donnees".
    EXPECT_EQ(erreur(fs_op("lire", "Donnees", "etat.json")), "Racine refusée.");
    EXPECT_EQ(erreur(fs_op("inconnue", "temp", "etat.json")), "Racine refusée.");
    EXPECT_EQ(erreur(fs_op("inconnue", "local", "etat.json")), "Opération inconnue.");
    EXPECT_EQ(tout(), avant);
    // 400 bytes is still a path.
    EXPECT_EQ(valeur(fs_op("lire", "donnees", "Espaces/" + std::string(392, 'a'))),
              json::value(nullptr));
}

TEST_F(Espaces, LireEtEcrireSurement) {
    // Reading a file that does not exist gives null, not an error.
    EXPECT_EQ(valeur(fs_op("lire", "donnees", "etat.json")), json::value(nullptr));
    ASSERT_EQ(
        valeur(fs_op("ecrire", "donnees", "Espaces/espaces.json", nullptr, "{\"version\":1}")),
        json::value(nullptr));
    EXPECT_EQ(valeur(fs_op("lire", "donnees", "Espaces/espaces.json")),
              json::value("{\"version\":1}"));
    EXPECT_EQ(essai::photo(donnees()),
              (std::map<std::string, std::string>{{"Espaces", "dossier"},
                                                  {"Espaces/espaces.json", "{\"version\":1}"}}));
    // The registry goes through espaces.tmp: with that name blocked, the write fails and the
    // registry stays as it was.
    fs::create_directories(donnees() / "Espaces/espaces.tmp/x");
    auto r = fs_op("ecrire", "donnees", "Espaces/espaces.json", nullptr, "{}");
    // Any message other than the no-error text means the write failed.
    EXPECT_NE(erreur(r), "(pas d'erreur)");
    EXPECT_EQ(essai::lire(donnees() / "Espaces/espaces.json"), "{\"version\":1}");
    // No content writes an empty file.
    ASSERT_EQ(valeur(fs_op("ecrire", "local", "Enregistrements/vide")), json::value(nullptr));
    EXPECT_EQ(essai::lire(local() / "Enregistrements/vide"), "");
    // These bytes are not valid UTF-8, so reading them as text is expected to fail.
    essai::ecrire(donnees() / "compte.json", "\xc3(");
    EXPECT_NE(erreur(fs_op("lire", "donnees", "compte.json")), "(pas d'erreur)");
}

TEST_F(Espaces, LesRacinesRestentSeparees) {
    ASSERT_EQ(valeur(fs_op("ecrire", "local", "etat.json", nullptr, "local")),
              json::value(nullptr));
    ASSERT_EQ(valeur(fs_op("creer", "local", "Espaces/a/Enregistrements")), json::value(nullptr));
    // Writes and folders made under the local root never create the donnees root, and the same
    // relative name read there gives null.
    EXPECT_FALSE(fs::exists(donnees()));
    EXPECT_EQ(essai::lire(local() / "etat.json"), "local");
    EXPECT_EQ(valeur(fs_op("lire", "donnees", "etat.json")), json::value(nullptr));
}

TEST_F(Espaces, InfosEtListe) {
    essai::ecrire(local() / "Enregistrements/a.mp4", "12345");
    fs::create_directories(local() / "Enregistrements/Non rattachés");
    // The link points at a folder outside the roots; infos and lister must report it as a
    // non-folder, so they do not follow it.
    fs::create_symlink(dehors(), local() / "Enregistrements/lien");
    auto i = valeur(fs_op("infos", "local", "Enregistrements/a.mp4"));
    EXPECT_EQ(i, json::parse(R"({"existe":true,"dossier":false,"taille":5})"));
    EXPECT_EQ(valeur(fs_op("infos", "local", "Enregistrements/absent")),
              json::parse(R"({"existe":false,"dossier":false,"taille":0})"));
    EXPECT_EQ(valeur(fs_op("infos", "local", "Enregistrements/lien")).at("dossier"), false);

    std::map<std::string, bool> vus;
    const auto liste = valeur(fs_op("lister", "local", "Enregistrements"));
    for (auto& e : liste.as_array())
        vus[std::string(e.at("nom").as_string())] = e.at("dossier").as_bool();
    EXPECT_EQ(vus, (std::map<std::string, bool>{
                       {"a.mp4", false}, {"Non rattachés", true}, {"lien", false}}));
    // Listing a folder that does not exist gives an empty array rather than an error.
    EXPECT_EQ(valeur(fs_op("lister", "local", "Espaces/absent")), json::array{});
}

TEST_F(Espaces, CopierSansSuivreLesLiens) {
    essai::ecrire(dehors() / "secret.txt", "hors racine");
    essai::ecrire(local() / "Enregistrements/a.mp4", "vidéo");
    essai::ecrire(local() / "Enregistrements/Non rattachés/b.mp4", "b");
    fs::create_symlink(dehors(), local() / "Enregistrements/vers-dehors");
    fs::create_symlink(dehors() / "secret.txt", local() / "Enregistrements/secret.txt");
    // Copying a tree recreates each symbolic link as a link to the same target ("lien:" in the
    // snapshot) instead of copying what it points to, so nothing from dehors enters the copy.
    ASSERT_EQ(valeur(fs_op("copier", "local", "Enregistrements", "Espaces/u/Enregistrements")),
              json::value(nullptr));
    auto copie = essai::photo(local() / "Espaces/u/Enregistrements");
    EXPECT_EQ(copie, essai::photo(local() / "Enregistrements"));
    EXPECT_EQ(copie["vers-dehors"], "lien:" + dehors().string());
    EXPECT_EQ(copie["secret.txt"], "lien:" + (dehors() / "secret.txt").string());
    EXPECT_FALSE(copie.contains("vers-dehors/secret.txt"));
}

TEST_F(Espaces, DestinationExistanteRefusee) {
    essai::ecrire(donnees() / "etat.json", "source");
    essai::ecrire(donnees() / "Espaces/u/etat.json", "cible");
    const auto avant = tout();
    // Both copier and deplacer refuse an existing destination and leave source and target
    // unchanged.
    for (const char* op : {"copier", "deplacer"})
        EXPECT_EQ(erreur(fs_op(op, "donnees", "etat.json", "Espaces/u/etat.json")),
                  "La destination existe déjà.");
    EXPECT_EQ(tout(), avant);
}

TEST_F(Espaces, DeplacerCreeLesParents) {
    essai::ecrire(donnees() / "synchro.json", "s");
    // Moving creates every missing parent of the destination; moving a missing source fails.
    ASSERT_EQ(
        valeur(fs_op("deplacer", "donnees", "synchro.json", "Espaces/Sauvegardes/x/synchro.json")),
        json::value(nullptr));
    EXPECT_EQ(essai::photo(donnees()),
              (std::map<std::string, std::string>{{"Espaces", "dossier"},
                                                  {"Espaces/Sauvegardes", "dossier"},
                                                  {"Espaces/Sauvegardes/x", "dossier"},
                                                  {"Espaces/Sauvegardes/x/synchro.json", "s"}}));
    EXPECT_NE(erreur(fs_op("deplacer", "donnees", "absent.json", "Espaces/y")), "(pas d'erreur)");
}

TEST_F(Espaces, RetirerVide) {
    essai::ecrire(donnees() / "Espaces/plein/etat.json", "{}");
    fs::create_directories(donnees() / "Espaces/vide");
    // retirerVide returns null for all three: it removes only the empty folder and leaves the full
    // one and the missing one alone.
    for (const char* c : {"Espaces/plein", "Espaces/vide", "Espaces/absent"})
        EXPECT_EQ(valeur(fs_op("retirerVide", "donnees", c)), json::value(nullptr));
    EXPECT_TRUE(fs::exists(donnees() / "Espaces/plein/etat.json"));
    EXPECT_FALSE(fs::exists(donnees() / "Espaces/vide"));
}

TEST(ReglesEspaces, NomsEtChemins) {
    // Sauvegardes is reserved only with that exact case; composants_chemin splits on '/'.
    EXPECT_TRUE(kv::nom_espace_valide("c-0123abcd4567ef89"));
    EXPECT_FALSE(kv::nom_espace_valide("Sauvegardes"));
    EXPECT_TRUE(kv::nom_espace_valide("sauvegardes"));
    EXPECT_EQ(kv::composants_chemin("Espaces/a/etat.json"),
              (std::vector<std::string>{"Espaces", "a", "etat.json"}));
}

}  // namespace

// A copy into its own subtree would recurse until names grow too long; it is refused at once,
// links in the destination resolved, and nothing is created.
TEST_F(Espaces, CopierDansSaPropreArborescenceRefuse) {
    essai::ecrire(local() / "Enregistrements/a.mp4", "vidéo");
    essai::ecrire(local() / "Espaces/u/etat.json", "{}");
    // Espaces/lien points at Enregistrements, so destinations under it lie inside that folder once
    // the link is resolved.
    fs::create_symlink(local() / "Enregistrements", local() / "Espaces/lien");
    const auto avant = tout();
    for (const char* vers :
         {"Espaces/u/copie", "Espaces/u/x/y", "Espaces/lien/copie", "Espaces/lien/x/y"}) {
        // Each destination is paired with the source that contains it, directly or through the
        // link.
        const std::string source =
            std::string(vers).starts_with("Espaces/u") ? "Espaces/u" : "Enregistrements";
        kv::definir_langue("fr");
        EXPECT_EQ(erreur(fs_op("copier", "local", source, vers)),
                  "Copie impossible : la destination est à l'intérieur du dossier copié.")
            << vers;
        kv::definir_langue("en");
        EXPECT_EQ(erreur(fs_op("copier", "local", source, vers)),
                  "Couldn't copy: the destination is inside the copied folder.")
            << vers;
        kv::definir_langue("fr");
    }
    EXPECT_EQ(tout(), avant);
    // A sibling whose name merely starts like the source is not inside it.
    EXPECT_EQ(valeur(fs_op("copier", "local", "Espaces/u", "Espaces/u2")), json::value(nullptr));
}

// The system's reason reaches the user in the interface language, never the C library's English.
TEST_F(Espaces, RaisonDuSystemeTraduite) {
    // donnees exists but holds no etat.json, so the system reports a missing file; the message is
    // prefixed by the operation and given in the current language.
    fs::create_directories(donnees());
    const auto avant = tout();
    kv::definir_langue("fr");
    EXPECT_EQ(erreur(fs_op("copier", "donnees", "etat.json", "Espaces/u/etat.json")),
              "Copie impossible : fichier ou dossier introuvable");
    kv::definir_langue("en");
    EXPECT_EQ(erreur(fs_op("copier", "donnees", "etat.json", "Espaces/u/etat.json")),
              "Couldn't copy: no such file or folder");
    EXPECT_EQ(erreur(fs_op("deplacer", "donnees", "etat.json", "Espaces/u/etat.json")),
              "Couldn't move: no such file or folder");
    kv::definir_langue("fr");
    // Nothing was created on the way.
    EXPECT_EQ(tout(), avant);
}
