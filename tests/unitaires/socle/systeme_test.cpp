#include "cadre/gtk/systeme.hpp"

#include <gtest/gtest.h>

TEST(Systeme, SchemaDesAdresses) {
    struct Cas {
        const char* url;
        const char* schema;
    };
    for (auto c : {Cas{"https://exemple.fr", "https"}, Cas{"HTTP://x", "http"},
                   Cas{"mailto:a@b.fr", "mailto"}, Cas{"tel:+33123", "tel"},
                   Cas{"javascript:alert(1)", "javascript"}, Cas{"/relatif", ""}, Cas{":rien", ""},
                   Cas{"1http://x", ""}, Cas{"fi le:x", ""}})
        EXPECT_EQ(cadre::schema_url(c.url), c.schema) << c.url;
}

TEST(Systeme, OuvreurRefuseLesSchemasNonPermis) {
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
    for (auto c :
         {Cas{"CommandOrControl+Shift+K", "<Ctrl><Shift>K"}, Cas{"Alt+Space", "<Alt>space"},
          Cas{"Ctrl+F5", "<Ctrl>F5"}, Cas{"Super+1", "<Super>1"}, Cas{"Ctrl++", "<Ctrl>plus"},
          Cas{"Ctrl+Shift", ""}, Cas{"Ctrl+K+L", ""}, Cas{"", ""}, Cas{"Ctrl+Inconnue", ""}})
        EXPECT_EQ(cadre::accelerateur_gtk(c.entree), c.gtk) << c.entree;
}
