#include "cadre/gtk/coquille.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

GInputStream* flux(const std::string& s) {
    return g_memory_input_stream_new_from_data(g_memdup2(s.data(), s.size()),
                                               static_cast<gssize>(s.size()), g_free);
}

// A raw call's body is read whole or refused: a command never runs on part of it.
TEST(AppelBrut, CorpsLuEntierOuRefuse) {
    struct Cas {
        std::size_t taille;
        std::size_t limite;
        bool accepte;
    };
    for (auto c :
         {Cas{0, 10, true}, Cas{10, 10, true}, Cas{11, 10, false}, Cas{200000, 200000, true},
          Cas{200001, 200000, false}, Cas{(3u << 20) + 1, 3u << 20, false}}) {
        std::string corps(c.taille, 'x');
        for (std::size_t i = 0; i < corps.size(); ++i) corps[i] = static_cast<char>(i * 7);
        GInputStream* f = flux(corps);
        auto r = cadre::lire_corps(f, c.limite);
        g_object_unref(f);
        ASSERT_EQ(static_cast<bool>(r), c.accepte) << c.taille << " / " << c.limite;
        if (r) {
            EXPECT_EQ(std::string(r->begin(), r->end()), corps);
        } else if (c.limite == (3u << 20)) {
            EXPECT_EQ(r.erreur().fr, "Appel refusé : corps trop grand (plus de 3 Mo)");
            EXPECT_EQ(r.erreur().en, "Call refused: body too large (over 3 MB)");
        }
    }
}

// A window follows only its own pages; everything else is refused without being opened, except
// what a test drives on purpose (never a click).
TEST(Navigation, SeulementLApplication) {
    const std::vector<std::string> internes{"kvadmin://"};
    struct Cas {
        const char* uri;
        bool nouvelle, geste, autre, automatisation;
        bool suivie;
    };
    const Cas cas[] = {
        {"kestrava://app/index.html", false, false, false, false, true},
        {"kestrava://app/index.html#x", false, true, false, false, true},
        {"about:blank", false, false, true, false, true},
        {"kvadmin://localhost/page", false, false, false, false, true},
        {"kestrava://app/index.html", true, true, false, false, false},  // a new window
        {"kestrava://application/", false, false, false, false, false},
        {"kestrava://app", false, false, false, false, false},
        {"https://exemple.fr/", false, true, false, false, false},  // a click: the page's script
        {"https://exemple.fr/", false, false, true, false, false},  // a script
        {"https://exemple.fr/", true, true, false, false, false},
        {"mailto:a@b.fr", false, true, false, false, false},
        {"https://exemple.fr/", false, false, true, true, true},  // WebDriver's navigation
        {"https://exemple.fr/", false, true, true, true, false},
        {"https://exemple.fr/", false, false, false, true, false},  // a link, not WebDriver
        {"https://exemple.fr/", true, false, true, true, false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(cadre::navigation_suivie({c.uri, c.nouvelle, c.geste, c.autre}, "kestrava://app",
                                           internes, c.automatisation),
                  c.suivie)
            << c.uri << " nouvelle " << c.nouvelle << " geste " << c.geste << " autre " << c.autre
            << " automatisation " << c.automatisation;
}

}  // namespace
