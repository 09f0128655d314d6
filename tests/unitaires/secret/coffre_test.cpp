/*
 * Tests the credential vault that keeps values in the desktop keyring through libsecret. Keys must
 * match a small allow-list; a value longer than 1000 characters is split into entries key.0, key.1
 * and so on, while the main entry holds a 'morceaux:N' marker that is written after the pieces and
 * erased after them, so pieces without their marker never read back. The Coffre fixture goes
 * through the secret_lire, secret_ecrire and secret_effacer commands on a Banc, while entree and
 * poser reach the raw keyring past the vault's rules. Journal wraps the real keyring to record the
 * order of writes and erasures. The last tests lock the default collection, point at a bus name
 * with no service, and at a service that never answers.
 */
#include "secret/coffre.hpp"

#include <libsecret/secret.h>

#include "bac_a_sable.hpp"

namespace {

namespace json = boost::json;
using essai::erreur;
using essai::valeur;

// Passes every call to the real keyring and notes it, to show the order of writes and erasures.
struct Journal : kv::Trousseau {
    // The real keyring that every call is forwarded to.
    std::unique_ptr<kv::Trousseau> vrai = kv::ouvrir_trousseau();
    std::vector<std::string> ops;
    // Reads are forwarded without being noted; only writes and erasures go into ops.
    cadre::Fait lire(const std::string& c, std::optional<std::string>& v) override {
        return vrai->lire(c, v);
    }
    cadre::Fait ecrire(const std::string& c, const std::string& v) override {
        ops.push_back("ecrire " + c);
        return vrai->ecrire(c, v);
    }
    cadre::Fait effacer(const std::string& c) override {
        ops.push_back("effacer " + c);
        return vrai->effacer(c);
    }
};

class Coffre : public essai::BacASable {
  protected:
    essai::Banc banc;

    cadre::Issue lire(const std::string& cle) {
        return banc.appeler("secret_lire", json::object{{"cle", cle}});
    }
    cadre::Issue ecrire(const std::string& cle, const std::string& v) {
        return banc.appeler("secret_ecrire", json::object{{"cle", cle}, {"valeur", v}});
    }
    cadre::Issue effacer(const std::string& cle) {
        return banc.appeler("secret_effacer", json::object{{"cle", cle}});
    }
    // One entry as the keyring holds it, bypassing the vault's rules.
    std::optional<std::string> entree(const std::string& cle) {
        std::optional<std::string> v;
        // Opens a fresh keyring handle per call and reads the key directly, so markers and pieces
        // are seen exactly as stored.
        auto f = kv::ouvrir_trousseau()->lire(cle, v);
        EXPECT_TRUE(f) << f.erreur().texte();
        return v;
    }
    void poser(const std::string& cle, const std::string& v) {
        EXPECT_TRUE(kv::ouvrir_trousseau()->ecrire(cle, v));
    }
};

TEST(CleDuCoffre, AccepteesEtRefusees) {
    struct Cas {
        std::string cle;
        bool permise;
    };
    // Allowed: 'session', 'pkce', 'pkce.google', and 'session.' followed by 8 to 80 characters
    // among letters, digits, '_' and '-' that are not all digits; an all-digit suffix is refused
    // because such names are the ones pieces take, like 'session.0'.
    const Cas cas[] = {
        {"session", true},
        {"pkce", true},
        {"pkce.google", true},
        {"session.abcd1234", true},
        {"session.0b6f1c2e-3d4a-4b5c-9d8e-7f6a5b4c3d2e", true},
        {"session." + std::string(80, 'a'), true},
        {"session.ab_cd-ef", true},
        {"session.12345678", false},  // digits only
        {"session.abc1234", false},   // 7 characters
        {"session." + std::string(81, 'a'), false},
        {"session.abcd.1234", false},
        {"session.abcd 1234", false},
        {"session.", false},
        {"session.0", false},  // what a piece of "session" is called
        {"pkce.github", false},
        {"pkce.", false},
        {"Session", false},
        {"", false},
        {"autre", false},
    };
    for (const auto& c : cas) EXPECT_EQ(kv::coffre::cle_permise(c.cle), c.permise) << c.cle;
}

TEST(CleDuCoffre, Marqueurs) {
    // The count after 'morceaux:' is decimal digits with an optional leading '+', zero allowed; an
    // empty count, a lone sign, '-', a space, trailing letters, a capital M or a 23-digit count
    // gives nullopt.
    EXPECT_EQ(kv::coffre::marqueur("morceaux:3"), 3u);
    EXPECT_EQ(kv::coffre::marqueur("morceaux:+12"), 12u);
    EXPECT_EQ(kv::coffre::marqueur("morceaux:0"), 0u);
    for (const char* v : {"morceaux:", "morceaux:-1", "morceaux: 1", "morceaux:1a", "Morceaux:1",
                          "morceaux:99999999999999999999999", "morceaux:+"})
        EXPECT_FALSE(kv::coffre::marqueur(v).has_value()) << v;
}

TEST_F(Coffre, ClesRefuseesSansToucherAuTrousseau) {
    // Each refused key fails all three commands with the same message, and entree shows nothing
    // was written under it.
    for (std::string cle : {"pkce.github", "session.12345678", "autre", "session.0"}) {
        EXPECT_EQ(erreur(ecrire(cle, "x")), "Clé du coffre refusée.");
        EXPECT_EQ(erreur(lire(cle)), "Clé du coffre refusée.");
        EXPECT_EQ(erreur(effacer(cle)), "Clé du coffre refusée.");
        EXPECT_FALSE(entree(cle).has_value()) << cle;
    }
    banc.appeler("langue_definir", json::object{{"langue", "en"}});
    EXPECT_EQ(erreur(lire("autre")), "Credential key not allowed.");
}

TEST_F(Coffre, ValeurCourte) {
    // A missing key reads as null, and erasing a missing key still succeeds.
    EXPECT_EQ(valeur(lire("session")), json::value(nullptr));
    EXPECT_EQ(valeur(effacer("session")), json::value(nullptr));
    const std::string v = R"({"access_token":"é","refresh_token":"r"})";
    ASSERT_EQ(valeur(ecrire("session", v)), json::value(nullptr));
    EXPECT_EQ(valeur(lire("session")), json::value(v));
    EXPECT_EQ(entree("session"), v);
    // An empty value is stored and reads back as an empty string, distinct from the null of a
    // missing key.
    ASSERT_EQ(valeur(ecrire("session", "")), json::value(nullptr));
    EXPECT_EQ(valeur(lire("session")), json::value(""));
    ASSERT_EQ(valeur(effacer("session")), json::value(nullptr));
    EXPECT_EQ(valeur(lire("session")), json::value(nullptr));
    EXPECT_FALSE(entree("session").has_value());
}

TEST_F(Coffre, ValeursLonguesEnMorceauxMarqueurEnDernier) {
    const std::string mille(1000, 'm');
    ASSERT_EQ(valeur(ecrire("pkce", mille)), json::value(nullptr));
    // 1000 characters fit in one entry: stored as is, with no marker and no piece .0.
    EXPECT_EQ(entree("pkce"), mille);
    EXPECT_FALSE(entree("pkce.0").has_value());

    Journal j;
    const std::string longue = std::string(1000, 'a') + "b";
    // Called on the vault functions with the Journal so the keyring order shows: the old entry is
    // erased, then the pieces written, then the marker; 1001 characters split into 1000 + 1 give
    // 'morceaux:2'.
    ASSERT_TRUE(kv::coffre::ecrire(j, "session.abcd1234", longue));
    EXPECT_EQ(j.ops,
              (std::vector<std::string>{"effacer session.abcd1234", "ecrire session.abcd1234.0",
                                        "ecrire session.abcd1234.1", "ecrire session.abcd1234"}));
    EXPECT_EQ(entree("session.abcd1234"), "morceaux:2");
    EXPECT_EQ(entree("session.abcd1234.0"), std::string(1000, 'a'));
    EXPECT_EQ(entree("session.abcd1234.1"), "b");
    EXPECT_EQ(valeur(lire("session.abcd1234")), json::value(longue));

    // Erasing removes the pieces first and the marker last.
    j.ops.clear();
    ASSERT_TRUE(kv::coffre::effacer(j, "session.abcd1234"));
    EXPECT_EQ(j.ops,
              (std::vector<std::string>{"effacer session.abcd1234.0", "effacer session.abcd1234.1",
                                        "effacer session.abcd1234"}));
    EXPECT_FALSE(entree("session.abcd1234.0").has_value());
    EXPECT_FALSE(entree("session.abcd1234").has_value());
}

TEST_F(Coffre, ValeurCourteRemplaceUneDecoupee) {
    // 2500 characters split into 1000 + 1000 + 500 give 'morceaux:3'; writing a short value then
    // replaces the marker and erases all three pieces.
    ASSERT_EQ(valeur(ecrire("session", std::string(2500, 'x'))), json::value(nullptr));
    EXPECT_EQ(entree("session"), "morceaux:3");
    ASSERT_EQ(valeur(ecrire("session", "court")), json::value(nullptr));
    EXPECT_EQ(entree("session"), "court");
    for (const char* p : {"session.0", "session.1", "session.2"}) EXPECT_FALSE(entree(p)) << p;
    EXPECT_EQ(valeur(lire("session")), json::value("court"));
}

TEST_F(Coffre, MorceauManquantRendNull) {
    ASSERT_EQ(valeur(ecrire("session", std::string(2500, 'x'))), json::value(nullptr));
    // With piece 1 erased behind the vault's back, the value reads as null rather than a partial
    // string.
    ASSERT_TRUE(kv::ouvrir_trousseau()->effacer("session.1"));
    EXPECT_EQ(valeur(lire("session")), json::value(nullptr));
    // Pieces written without their marker (an interrupted write) stay invisible.
    poser("pkce.0", "orphelin");
    EXPECT_EQ(valeur(lire("pkce")), json::value(nullptr));
}

TEST_F(Coffre, DecoupageSurLesCaracteres) {
    const std::string v = std::string(999, 'a') + "😀" + "é" + std::string(1000, 'z');
    ASSERT_EQ(valeur(ecrire("pkce.google", v)), json::value(nullptr));
    // Pieces count characters, not bytes: 999 'a' plus the emoji make the first 1000 characters
    // (1003 bytes), 'é' plus 999 'z' the next 1000, and the last 'z' a third piece.
    EXPECT_EQ(entree("pkce.google.0"), std::string(999, 'a') + "😀");
    EXPECT_EQ(entree("pkce.google.1"), "é" + std::string(999, 'z'));
    EXPECT_EQ(entree("pkce.google.2"), "z");
    EXPECT_EQ(valeur(lire("pkce.google")), json::value(v));
}

TEST_F(Coffre, MarqueursLusEtValeursQuiLeurRessemblent) {
    // Pieces and marker planted directly: 'morceaux:+2' is read as 2 and the pieces are joined,
    // and 'morceaux:0' reads as an empty value.
    poser("session.0", "ab");
    poser("session.1", "c");
    poser("session", "morceaux:+2");
    EXPECT_EQ(valeur(lire("session")), json::value("abc"));
    poser("session", "morceaux:0");
    EXPECT_EQ(valeur(lire("session")), json::value(""));
    // A short value that looks like a marker reads back as itself.
    ASSERT_EQ(valeur(ecrire("pkce", "morceaux:1")), json::value(nullptr));
    EXPECT_EQ(valeur(lire("pkce")), json::value("morceaux:1"));
}

TEST_F(Coffre, ValeurTropLongueRefuseeSansEffacerLAncienne) {
    ASSERT_EQ(valeur(ecrire("session", "ancienne")), json::value(nullptr));
    // 64001 characters are refused and the old value stays readable; 64000 is accepted and makes
    // 64 pieces of 1000.
    EXPECT_EQ(erreur(ecrire("session", std::string(64001, 'x'))),
              "Valeur trop longue pour le coffre.");
    EXPECT_EQ(valeur(lire("session")), json::value("ancienne"));
    ASSERT_EQ(valeur(ecrire("session", std::string(64000, 'x'))), json::value(nullptr));
    EXPECT_EQ(entree("session"), "morceaux:64");
}

TEST_F(Coffre, TrousseauVerrouilleIndisponibleSansInvite) {
    ASSERT_EQ(valeur(ecrire("session", "v")), json::value(nullptr));
    GError* err = nullptr;
    // Locks the default collection through libsecret directly, so the vault calls after it meet a
    // locked keyring and must report it as unavailable.
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
    ASSERT_TRUE(s);
    SecretCollection* c =
        secret_collection_for_alias_sync(s, "default", SECRET_COLLECTION_NONE, nullptr, &err);
    ASSERT_TRUE(c);
    GList* objets = g_list_append(nullptr, c);
    // The list holds only the collection, and the call must report at least one object locked.
    ASSERT_GE(secret_service_lock_sync(s, objets, nullptr, nullptr, &err), 1);
    g_list_free(objets);
    g_object_unref(c);
    g_object_unref(s);

    EXPECT_EQ(erreur(lire("session")), "Coffre indisponible : trousseau verrouillé");
    EXPECT_EQ(erreur(ecrire("session", "w")), "Coffre indisponible : trousseau verrouillé");
    banc.appeler("langue_definir", json::object{{"langue", "en"}});
    EXPECT_EQ(erreur(effacer("session")), "Credential store unavailable: keyring locked");
}

TEST_F(Coffre, ServiceAbsent) {
    // Points the vault at a bus name no process owns; the error must carry a reason after the
    // prefix, not stop at it.
    setenv("SECRET_SERVICE_BUS_NAME", "io.kestrava.essai.Absent", 1);
    auto r = lire("session");
    EXPECT_TRUE(erreur(r).starts_with("Coffre indisponible : ")) << erreur(r);
    EXPECT_NE(erreur(r), "Coffre indisponible : ");
}

// A service that owns its name on the bus and never answers.
GDBusMessage* avaler(GDBusConnection*, GDBusMessage* m, gboolean entrant, gpointer) {
    if (entrant && g_dbus_message_get_message_type(m) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(m);
        return nullptr;
    }
    return m;
}

TEST_F(Coffre, ServiceMuetRenduDansLeDelai) {
    GError* err = nullptr;
    // A separate connection to the session bus claims the name, so the name has an owner while the
    // filter swallows every call to it.
    gchar* adresse = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    ASSERT_TRUE(adresse);
    GDBusConnection* muet = g_dbus_connection_new_for_address_sync(
        adresse,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    g_free(adresse);
    ASSERT_TRUE(muet);
    GVariant* r = g_dbus_connection_call_sync(
        muet, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "io.kestrava.essai.Muet", 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    ASSERT_TRUE(r);
    g_variant_unref(r);
    g_dbus_connection_add_filter(muet, avaler, nullptr, nullptr);
    setenv("SECRET_SERVICE_BUS_NAME", "io.kestrava.essai.Muet", 1);

    // With a 300 ms timeout the read must fail with the no-answer message instead of waiting on
    // the silent service.
    auto t = kv::ouvrir_trousseau(std::chrono::milliseconds(300));
    auto v = kv::coffre::lire(*t, "session");
    ASSERT_FALSE(v);
    EXPECT_EQ(v.erreur().texte(), "Coffre indisponible : pas de réponse à temps");
    g_object_unref(muet);
}

}  // namespace
