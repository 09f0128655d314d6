/*
 * Tests how an attachment's name, MIME type and body become a file under the temporary folder that
 * is then handed to an opener. nom_local turns a possibly percent-encoded name and a type into a
 * local file name, and the header and identifier checks decide what is refused before any disk
 * access. The Pieces fixture swaps the desktop opener for one that records each path, so tests see
 * what would have been opened, and copie() builds the expected path
 * temporaire()/Kestrava-pieces/id/name. The last test drives the same path through the raw
 * piece_ouvrir command with x-kv-* headers.
 */
#include "pieces/pieces.hpp"

#include "bac_a_sable.hpp"
#include "pieces/regles.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using essai::erreur;
using essai::valeur;

TEST(NomDePiece, NomsLocaux) {
    struct Cas {
        std::string nom, type, local;
    };
    // The extension follows the type: kept and lowercased when it is one the type allows, replaced
    // when not (photo.png as image/jpeg becomes photo.jpg, and only the last extension of x.tar.gz
    // is swapped), added when missing; a stem left empty falls back to 'piece', leading spaces and
    // dots go, so '  .pdf' keeps 'pdf' as its stem, and stems are cut to 100 characters.
    const Cas cas[] = {
        {"Devis.PDF", "application/pdf", "Devis.pdf"},
        {"photo.png", "image/jpeg", "photo.jpg"},
        {"photo.JPEG", "image/jpeg", "photo.jpeg"},
        {"journal.log", "text/plain", "journal.log"},
        {"clip.m4v", "video/mp4", "clip.m4v"},
        {"sans extension", "video/quicktime", "sans extension.mov"},
        {" . .. ", "image/png", "piece.png"},
        {"", "image/png", "piece.png"},
        {"  .pdf", "application/pdf", "pdf.pdf"},
        {"%C3%A9t%C3%A9%202024.pdf", "application/pdf", "été 2024.pdf"},
        {"100%25 %zz %4.pdf", "application/pdf", "100% %zz %4.pdf"},
        {"a%2Fb%5Cc%3A.pdf", "application/pdf", "a b c.pdf"},
        {"%FFx.pdf", "application/pdf", "\xef\xbf\xbdx.pdf"},
        {"a%00b%0A.pdf", "application/pdf", "a b.pdf"},
        {"x.tar.gz", "text/plain", "x.tar.txt"},
        {"  espaces   .pdf", "application/pdf", "espaces.pdf"},
        {std::string(150, 'n') + ".pdf", "application/pdf", std::string(100, 'n') + ".pdf"},
    };
    for (const auto& c : cas) EXPECT_EQ(kv::pieces::nom_local(c.nom, c.type), c.local) << c.nom;
}

TEST(NomDePiece, LimiteDesNomsDeFichiers) {
    // 100 four-byte characters would make a 404-byte name: the stem is cut on a character.
    std::string emoji;
    for (int i = 0; i < 100; ++i) emoji += "😀";
    const auto nom = kv::pieces::nom_local(emoji + ".jpeg", "image/jpeg");
    EXPECT_LE(nom.size(), 255u);
    EXPECT_TRUE(nom.ends_with("😀.jpeg")) << nom;
    // 255 bytes minus the 5 of '.jpeg' leaves 250; 250 / 4 rounds down to 62 whole emoji, 248
    // bytes, so the name is 253 bytes long.
    EXPECT_EQ(nom.size(), 62 * 4 + 5u);  // 250 bytes left for the stem
}

TEST(NomDePiece, EntetesEtIdentifiants) {
    // A value with a tab, spaces and '~' passes whole; a non-ASCII byte or a newline empties it,
    // as does an absent header.
    EXPECT_EQ(kv::pieces::entete_utilisable(std::string("a\tb ~")), "a\tb ~");
    EXPECT_EQ(kv::pieces::entete_utilisable(std::string("é")), "");
    EXPECT_EQ(kv::pieces::entete_utilisable(std::string("a\nb")), "");
    EXPECT_EQ(kv::pieces::entete_utilisable(std::nullopt), "");
    // 64 characters is the longest id accepted; 65 is refused as unknown below.
    EXPECT_TRUE(kv::pieces::identifiant_valide(std::string(64, 'A')));
    // Types are matched case-sensitively, so 'image/PNG' has no extensions and is refused as an
    // attachment type below.
    EXPECT_TRUE(kv::pieces::extensions("image/PNG").empty());
}

class Pieces : public essai::BacASable {
  protected:
    std::vector<fs::path> ouverts_;
    // Stub opener: records each path and reports success without launching anything, so ouverts_
    // lists what would have been opened, in order.
    kv::Ouvreur ouvreur_ = [this](const fs::path& p) -> cadre::Fait {
        ouverts_.push_back(p);
        return {};
    };
    cadre::Resultat<bool> ouvrir(std::optional<std::string> id, std::optional<std::string> nom,
                                 std::optional<std::string> type, std::string_view corps) {
        // Resultat<bool> carries an error, or whether a file was opened: false when the body is
        // empty and no copy exists yet.
        return kv::ouvrir_piece({std::move(id), std::move(nom), std::move(type), corps}, ouvreur_);
    }
    fs::path copie(const std::string& id, const std::string& nom) const {
        return temporaire() / "Kestrava-pieces" / id / nom;
    }
};

TEST_F(Pieces, RefusAvantToutAcces) {
    struct Cas {
        std::optional<std::string> id, type;
        const char* message;
    };
    // An id that is absent, empty, over 64 characters, or holds a dot, a slash or a control byte
    // is unknown; a type that is uppercase, unlisted, absent or ends in a DEL byte is refused.
    const Cas cas[] = {
        {std::nullopt, "image/png", "Pièce inconnue."},
        {"", "image/png", "Pièce inconnue."},
        {std::string(65, 'a'), "image/png", "Pièce inconnue."},
        {"a.b", "image/png", "Pièce inconnue."},
        {"a/b", "image/png", "Pièce inconnue."},
        {"..", "image/png", "Pièce inconnue."},
        {"ab\x01", "image/png", "Pièce inconnue."},
        {"p_1", "image/PNG", "Type de pièce refusé."},
        {"p_1", "text/html", "Type de pièce refusé."},
        {"p_1", std::nullopt, "Type de pièce refusé."},
        {"p_1", "image/png\x7f", "Type de pièce refusé."},
    };
    // tout() is compared after the loop to show that no refused request changed anything in the
    // sandbox.
    const auto avant = tout();
    for (const auto& c : cas) {
        auto r = ouvrir(c.id, "x.png", c.type, "octets");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.erreur().texte(), c.message) << c.id.value_or("(absent)");
    }
    EXPECT_EQ(tout(), avant);
    EXPECT_TRUE(ouverts_.empty());
}

TEST_F(Pieces, CopieLocaleRouverteSansCorps) {
    // Empty body with no copy yet: success with false, nothing opened, and not even the
    // Kestrava-pieces folder is created.
    auto vide = ouvrir("p-1", "Devis.PDF", "application/pdf", "");
    ASSERT_TRUE(vide);
    EXPECT_FALSE(*vide);
    EXPECT_TRUE(ouverts_.empty());
    EXPECT_FALSE(fs::exists(temporaire() / "Kestrava-pieces"));

    ASSERT_TRUE(*ouvrir("p-1", "Devis.PDF", "application/pdf", "%PDF-1.4"));
    // An empty body reopens the copy already written, so the same path is recorded twice, and the
    // file keeps the body from the previous call.
    ASSERT_TRUE(*ouvrir("p-1", "Devis.PDF", "application/pdf", ""));
    EXPECT_EQ(ouverts_,
              (std::vector<fs::path>{copie("p-1", "Devis.pdf"), copie("p-1", "Devis.pdf")}));
    EXPECT_EQ(essai::lire(copie("p-1", "Devis.pdf")), "%PDF-1.4");
    // A new body replaces the copy.
    ASSERT_TRUE(*ouvrir("p-1", "Devis.pdf", "application/pdf", "%PDF-1.7"));
    EXPECT_EQ(
        essai::photo(temporaire() / "Kestrava-pieces"),
        (std::map<std::string, std::string>{{"p-1", "dossier"}, {"p-1/Devis.pdf", "%PDF-1.7"}}));
    // The temporary folder is this user's alone.
    EXPECT_EQ(fs::status(temporaire()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Pieces, LiensPlantesJamaisSuivis) {
    essai::ecrire(dehors() / "cible.txt", "à protéger");
    fs::create_directories(copie("p1", ""));
    fs::create_symlink(dehors() / "cible.txt", copie("p1", "notes.txt"));
    // The planted link is replaced by a regular file rather than written through, so the target
    // outside keeps its text.
    ASSERT_TRUE(*ouvrir("p1", "notes.txt", "text/plain", "pièce"));
    EXPECT_EQ(essai::lire(dehors() / "cible.txt"), "à protéger");
    EXPECT_FALSE(fs::is_symlink(copie("p1", "notes.txt")));
    EXPECT_EQ(essai::lire(copie("p1", "notes.txt")), "pièce");

    // A link in place of an attachment's folder: refused, nothing written outside.
    fs::create_symlink(dehors(), temporaire() / "Kestrava-pieces" / "p2");
    auto r = ouvrir("p2", "notes.txt", "text/plain", "pièce");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.erreur().texte().starts_with("Pièce impossible à écrire : "))
        << r.erreur().texte();
    EXPECT_FALSE(fs::exists(dehors() / "notes.txt"));
    // And an empty body does not open through it either.
    essai::ecrire(dehors() / "x.txt", "x");
    // An empty body whose folder is a link returns false instead of opening dehors()/x.txt, so
    // ouverts_ still holds only the p1 opening.
    EXPECT_FALSE(*ouvrir("p2", "x.txt", "text/plain", ""));
    EXPECT_EQ(ouverts_.size(), 1u);
}

TEST_F(Pieces, EchecDOuverture) {
    kv::Ouvreur refuse = [](const fs::path&) -> cadre::Fait {
        return cadre::echec("aucun programme", "no program");
    };
    // Called directly with an opener that fails: its error text is appended after the open-failure
    // prefix.
    auto r = kv::ouvrir_piece({"p", "a.png", "image/png", "png"}, refuse);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erreur().texte(), "Pièce impossible à ouvrir : aucun programme");
}

TEST_F(Pieces, CommandeBruteOuverteParLeProgrammeDuBureau) {
    essai::Banc banc;
    // Raw command: the body travels as bytes and id, name and type as x-kv-* headers, the name
    // being percent-decoded as nom_local does.
    auto r = banc.brut("piece_ouvrir", "%PDF-1.4",
                       {{"x-kv-id", "abc"},
                        {"x-kv-nom", "Offre%20sign%C3%A9e.pdf"},
                        {"x-kv-type", "application/pdf"}});
    EXPECT_EQ(valeur(r), json::value(true));
    EXPECT_EQ(ouverts(1), std::vector<std::string>{copie("abc", "Offre signée.pdf").string()});
    auto absente =
        banc.brut("piece_ouvrir", "", {{"x-kv-id", "autre"}, {"x-kv-type", "image/png"}});
    EXPECT_EQ(valeur(absente), json::value(false));
    banc.appeler("langue_definir", json::object{{"langue", "en"}});
    // A missing id header, after switching to English, gives the unknown-attachment refusal in
    // English.
    EXPECT_EQ(erreur(banc.brut("piece_ouvrir", "", {{"x-kv-type", "image/png"}})),
              "Unknown attachment.");
}

}  // namespace
