/*
 * Tests URL scheme extraction, the URL opener's refusal of schemes outside an allow-list, and the
 * conversion of shortcut strings to GTK accelerators. The last test writes a desktop entry for a
 * link scheme, then launches it through GIO the way the desktop does.
 */
#include "cadre/gtk/systeme.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(Systeme, SchemaDesAdresses) {
    struct Cas {
        const char* url;
        const char* schema;
    };
    // The scheme is lowercased. The result is empty for a relative path, a leading colon, a
    // leading digit or a space before the colon.
    for (auto c : {Cas{"https://exemple.fr", "https"}, Cas{"HTTP://x", "http"},
                   Cas{"mailto:a@b.fr", "mailto"}, Cas{"tel:+33123", "tel"},
                   Cas{"javascript:alert(1)", "javascript"}, Cas{"/relatif", ""}, Cas{":rien", ""},
                   Cas{"1http://x", ""}, Cas{"fi le:x", ""}})
        EXPECT_EQ(cadre::schema_url(c.url), c.schema) << c.url;
}

TEST(Systeme, OuvreurRefuseLesSchemasNonPermis) {
    // Each of these schemes is absent from the allow-list, so the call fails with code "scheme"
    // instead of opening anything.
    EXPECT_EQ(cadre::ouvrir_url("file:///etc/passwd", {"http", "https", "mailto"}).erreur().code,
              "scheme");
    EXPECT_EQ(cadre::ouvrir_url("javascript:alert(1)", {"http", "https", "mailto"}).erreur().code,
              "scheme");
    EXPECT_EQ(cadre::ouvrir_url("tel:+33", {"http", "https", "mailto"}).erreur().code, "scheme");
}

TEST(Systeme, AccelerateursGtk) {
    struct Cas {
        const char* entree;
        const char* gtk;
    };
    // CommandOrControl becomes <Ctrl>, and keys take GTK names such as "space" and "plus". A
    // modifier alone, two keys, an empty string or an unknown key all give an empty result.
    for (auto c :
         {Cas{"CommandOrControl+Shift+K", "<Ctrl><Shift>K"}, Cas{"Alt+Space", "<Alt>space"},
          Cas{"Ctrl+F5", "<Ctrl>F5"}, Cas{"Super+1", "<Super>1"}, Cas{"Ctrl++", "<Ctrl>plus"},
          Cas{"Ctrl+Shift", ""}, Cas{"Ctrl+K+L", ""}, Cas{"", ""}, Cas{"Ctrl+Inconnue", ""}})
        EXPECT_EQ(cadre::accelerateur_gtk(c.entree), c.gtk) << c.entree;
}

// The deep-link entry launched the way the desktop does: the program installed under a path full
// of characters that are special to the Exec key gets its own path, then the link.
TEST(Systeme, EntreeDesLiensAvecCaracteresReserves) {
    char modele[] = "/tmp/kv-schema-XXXXXX";
    ASSERT_TRUE(::mkdtemp(modele));
    const std::string racine = modele;
    // GLib reads these once: set before anything asks for them.
    setenv("XDG_DATA_HOME", (racine + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (racine + "/config").c_str(), 1);
    // The directory name holds a %u field code, %%, quotes, $, a backslash and backticks, all of
    // which are special in an Exec line.
    const std::string dossier = racine + "/bin %u 100%% \"q\" $HOME k\\e `y`";
    ASSERT_EQ(g_mkdir_with_parents(dossier.c_str(), 0700), 0);
    const std::string programme = dossier + "/kestrava";
    const std::string journal = racine + "/argv.txt";
    // The script writes $0 and each argument on separate lines to a temporary file, then renames
    // it. This way the polling loop never reads a half-written file.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + journal +
                               ".t' && mv '" + journal + ".t' '" + journal + "'\n";
    ASSERT_TRUE(g_file_set_contents(programme.c_str(), script.c_str(), -1, nullptr));
    ASSERT_EQ(::chmod(programme.c_str(), 0700), 0);

    // Because XDG_DATA_HOME is set, the entry is written under racine/data/applications.
    ASSERT_TRUE(cadre::enregistrer_schema("io.kestrava.essai", "Essai", programme, "kvessai", "x"));
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(
        (racine + "/data/applications/io.kestrava.essai.desktop").c_str());
    ASSERT_TRUE(info);
    GList* liens = g_list_append(nullptr, const_cast<char*>("kvessai://auth?code=1"));
    GError* e = nullptr;
    EXPECT_TRUE(g_app_info_launch_uris(G_APP_INFO(info), liens, nullptr, &e))
        << (e ? e->message : "");
    g_list_free(liens);
    g_object_unref(info);

    std::string recu;
    // The launch does not wait for the program, so the file is polled up to 100 times at 50 ms
    // each, which is about five seconds.
    for (int i = 0; i < 100 && recu.empty(); ++i) {
        gchar* t = nullptr;
        if (g_file_get_contents(journal.c_str(), &t, nullptr, nullptr)) {
            recu = t;
            g_free(t);
        } else {
            g_usleep(50000);
        }
    }
    // The program must receive its own path intact as $0, and the link as a single argument.
    EXPECT_EQ(recu, programme + "\nkvessai://auth?code=1\n");
    // A line break in the path is refused: it would add keys to the entry.
    EXPECT_FALSE(cadre::enregistrer_schema("io.kestrava.essai", "Essai",
                                           racine + "/a\nExec=/bin/sh", "kvessai", "x"));
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(racine, ec);
}
