/*
 * Unit tests for the tray menu, the session autostart entry, relaunch arguments and window
 * placement, all called as free functions. The menu list depends on a language flag and an
 * optional appointment line. The autostart tests build an entry's text, check whether an entry
 * points at a given program, and then write and remove a real entry under a temporary
 * XDG_CONFIG_HOME. The placement tests trace the pixel arithmetic for the prompter and
 * notifications, and the order in which a monitor is chosen for notifications.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "arriere_plan/menu.hpp"
#include "arriere_plan/ouverture_session.hpp"
#include "arriere_plan/relance.hpp"
#include "lib/langue.hpp"
#include "notifications/placement.hpp"
#include "souffleur/placement.hpp"

using namespace kv;

namespace {
// Flattens a menu so that a whole list compares in one EXPECT_EQ: a separator becomes "—", any
// other item becomes "id:texte".
std::vector<std::string> textes(const std::vector<ElementMenu>& m) {
    std::vector<std::string> r;
    for (auto& e : m) r.push_back(e.separateur() ? "—" : e.id + ":" + e.texte);
    return r;
}
}  // namespace

// A true first argument gives the English texts. A non-blank appointment adds an "agenda" item
// followed by a separator, so the count goes from 6 to 8.
TEST(MenuZone, ElementsSelonLangueEtRendezVous) {
    EXPECT_EQ(textes(elements_menu(false, std::nullopt)),
              (std::vector<std::string>{"ouvrir:Ouvrir Kestrava", "nouvelAppel:Nouvel appel", "—",
                                        "reglages:Réglages…", "—", "quitter:Quitter Kestrava"}));
    EXPECT_EQ(textes(elements_menu(true, "Prochain : Démo à 14:00")),
              (std::vector<std::string>{"ouvrir:Open Kestrava", "nouvelAppel:New call", "—",
                                        "agenda:Prochain : Démo à 14:00", "—", "reglages:Settings…",
                                        "—", "quitter:Quit Kestrava"}));
    // Blank after a JavaScript trim: no entry, no separator.
    for (std::string blanc : {"", "   ", "\t\n", "\xC2\xA0", "\xE2\x80\xAF \xE3\x80\x80"})
        EXPECT_EQ(elements_menu(false, blanc).size(), 6u) << blanc;
    // " x " still has a character after trimming, so the agenda item and its separator are both
    // added: 6 + 2 = 8.
    EXPECT_EQ(elements_menu(false, " x ").size(), 8u);
}

TEST(OuvertureSession, EntreeDesigneCeProgramme) {
    const std::string exe = "/opt/Kestrava/bin/kestrava";
    auto contenu = ouverture_session::contenu_entree(exe);
    ASSERT_TRUE(contenu);
    // The Exec line quotes the program path and appends --demarrage.
    EXPECT_NE(contenu->find("\nExec=\"/opt/Kestrava/bin/kestrava\" --demarrage\n"),
              std::string::npos);
    EXPECT_TRUE(ouverture_session::entree_designe(*contenu, exe));

    struct Cas {
        std::string exec;
        bool attendu;
    };
    // Letter case is ignored, but the path must otherwise match in full: a longer name that shares
    // the prefix, a different folder and an empty command all fail.
    const std::vector<Cas> cas = {
        {"\"/OPT/KESTRAVA/BIN/KESTRAVA\" --demarrage", true},  // letter case ignored
        {"\"/opt/autre/kestrava\" --demarrage", false},        // another copy
        {"\"/opt/Kestrava/bin/kestrava-ancien\" --demarrage", false},
        {"", false},
    };
    for (auto& c : cas) {
        std::string t = "[Desktop Entry]\nType=Application\nExec=" + c.exec + "\n";
        EXPECT_EQ(ouverture_session::entree_designe(t, exe), c.attendu) << c.exec;
    }
    // Switched off in the desktop's own settings.
    EXPECT_FALSE(ouverture_session::entree_designe(*contenu + "Hidden=true\n", exe));
    std::string coupe = *contenu;
    // 30 is the length of "X-GNOME-Autostart-enabled=true", so the whole key=value pair is swapped
    // for the disabled one.
    coupe.replace(coupe.find("X-GNOME-Autostart-enabled=true"), 30,
                  "X-GNOME-Autostart-enabled=false");
    EXPECT_FALSE(ouverture_session::entree_designe(coupe, exe));
    // Without a known program: any command counts.
    EXPECT_TRUE(ouverture_session::entree_designe(*contenu, std::nullopt));
    EXPECT_FALSE(ouverture_session::entree_designe("pas une entrée", exe));
}

TEST(OuvertureSession, CheminsAvecCaracteresReserves) {
    // The path holds a space, %, double quotes, $, a backslash and backticks.
    const std::string exe = "/home/a b/100% \"x\"/$HOME/k\\e`y`";
    auto contenu = ouverture_session::contenu_entree(exe);
    ASSERT_TRUE(contenu);
    EXPECT_NE(
        contenu->find(
            "Exec=\"/home/a b/100%% \\\\\"x\\\\\"/\\\\$HOME/k\\\\\\\\e\\\\`y\\\\`\" --demarrage"),
        std::string::npos)
        << *contenu;
    EXPECT_TRUE(ouverture_session::entree_designe(*contenu, exe));
    // A newline in the path would start a new line in the entry, so no content is produced for it.
    EXPECT_FALSE(ouverture_session::contenu_entree("/tmp/a\nExec=/bin/sh"));
}

TEST(OuvertureSession, RegleEtLitUnVraiFichier) {
    char modele[] = "/tmp/kv-autostart-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so modele then holds the real folder name.
    ASSERT_TRUE(mkdtemp(modele));
    const std::string dossier = modele;
    const char* avant = getenv("XDG_CONFIG_HOME");
    std::string ancien = avant ? avant : "";
    setenv("XDG_CONFIG_HOME", dossier.c_str(), 1);
    // Sets French so that the texte() of the error checked below is the French message.
    definir_langue("fr");

    EXPECT_FALSE(ouverture_session::lire());
    EXPECT_TRUE(ouverture_session::regler(false));  // nothing to delete is not an error
    EXPECT_TRUE(ouverture_session::regler(true));
    EXPECT_TRUE(ouverture_session::lire());
    // The written entry must have mode 0644 exactly once the file-type bits are masked away.
    EXPECT_EQ(std::filesystem::status(ouverture_session::chemin_entree()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms(0644));
    EXPECT_TRUE(ouverture_session::regler(false));
    EXPECT_FALSE(ouverture_session::lire());

    // A file where the folder should be: the message says what failed.
    std::ofstream(dossier + "/bloque") << "x";
    // XDG_CONFIG_HOME now names a regular file, so the autostart folder under it cannot be made.
    setenv("XDG_CONFIG_HOME", (dossier + "/bloque").c_str(), 1);
    auto f = ouverture_session::regler(true);
    ASSERT_FALSE(f);
    const std::string e = f.erreur().texte();
    EXPECT_TRUE(e.starts_with("Dossier de démarrage automatique inaccessible : ")) << e;
    // The system's reason in the message's own language.
    EXPECT_EQ(f.erreur().fr,
              "Dossier de démarrage automatique inaccessible : ce n'est pas un dossier");
    EXPECT_EQ(f.erreur().en, "Autostart folder unavailable: not a folder");

    // The previous XDG_CONFIG_HOME is restored, or unset if there was none, so later tests see the
    // original environment.
    if (avant)
        setenv("XDG_CONFIG_HOME", ancien.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dossier);
}

TEST(Relance, Arguments) {
    const std::vector<std::string> a = {"--demarrage", "--automatisation",
                                        "kestrava2://auth-callback?code=1"};
    // --demarrage is kept only when the second argument is false. The URL argument is dropped in
    // both cases.
    EXPECT_EQ(relance::arguments(a, false),
              (std::vector<std::string>{"--demarrage", "--automatisation"}));
    EXPECT_EQ(relance::arguments(a, true), (std::vector<std::string>{"--automatisation"}));
}

TEST(Placement, SouffleurEtPanneau) {
    // x is the right edge minus 584 and y is the top plus 24: 1920 − 584 = 1336 and 0 + 24 = 24.
    // On the second screen, −200 + 24 = −176.
    EXPECT_EQ(position_souffleur(cadre::Rect{0, 0, 1920, 1080}), (std::pair{1336, 24}));
    EXPECT_EQ(position_souffleur(cadre::Rect{1920, -200, 2560, 1440}),
              (std::pair{1920 + 2560 - 584, -176}));
    EXPECT_EQ(position_souffleur(std::nullopt), std::nullopt);
    // The anchor is the right edge minus the panel width: 1920 + 1280 − 372 = 2828, at the top.
    EXPECT_EQ(ancre_notifications(cadre::Rect{1920, 0, 1280, 1024}, 372), (std::pair{2828, 0}));

    const cadre::Rect a{0, 0, 1920, 1080}, b{1920, 0, 1280, 1024}, c{-1280, 0, 1280, 1024};
    // The steps below remove one candidate at a time. This traces the order: the own monitor while
    // visible, then the pointer's, the main window's, the own, and finally the primary.
    ChoixMoniteur ch{.visible = true, .propre = a, .pointeur = b, .principale = c, .primaire = a};
    EXPECT_EQ(moniteur_notifications(ch), a);  // visible: stays where it is
    ch.visible = false;
    EXPECT_EQ(moniteur_notifications(ch), b);  // hidden: the pointer's monitor
    ch.pointeur.reset();
    EXPECT_EQ(moniteur_notifications(ch), c);  // then the main window's
    ch.principale.reset();
    ch.propre = b;
    EXPECT_EQ(moniteur_notifications(ch), b);  // then its own
    ch.propre.reset();
    EXPECT_EQ(moniteur_notifications(ch), a);  // then the primary
}
