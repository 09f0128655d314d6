// Desktop integrations of the shell: URL opener, native dialogs for alert()/confirm(), global
// shortcuts, and the registration of a URL scheme for the current user.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/resultat.hpp"

namespace cadre {

// The scheme of a URL, lower-cased ("https"), or "" when it has none.
std::string schema_url(std::string_view url);

// Opens `url` with the desktop's default handler (browser, mail client...) when its scheme is one
// of `permis`, else fails with code "scheme". No shell is involved.
Fait ouvrir_url(const std::string& url, std::initializer_list<std::string_view> permis);

// Shows a file in the file manager (org.freedesktop.FileManager1), or opens its folder.
Fait montrer_fichier(const std::string& chemin);

// Top-frame page script that routes the user's own clicks (trusted events, primary button) on web,
// mail and telephone links to the host service `service`: the only way a window reaches the
// system opener, since the navigation policy cannot tell a sub-frame's navigation apart.
std::string script_liens_externes(std::string_view service);

// alert() and confirm() of the page become native message boxes over `parent`.
void dialogues_natifs(WebKitWebView* vue, GtkWindow* parent, std::string titre);

// "CommandOrControl+Shift+K" -> "<Ctrl><Shift>K"; "" when it cannot be read.
std::string accelerateur_gtk(std::string_view raccourci);

class Raccourcis {
  public:
    using Appel = std::function<void(const std::string& raccourci)>;
    explicit Raccourcis(Appel appel);
    ~Raccourcis();
    // Fails with code "format" (unreadable) or "occupe" (taken by another program).
    Fait enregistrer(const std::string& raccourci);
    void retirer(const std::string& raccourci);
    void retirer_tous();
    bool enregistre(const std::string& raccourci) const;

  private:
    Appel appel_;
    struct Entree;
    std::vector<std::unique_ptr<Entree>> entrees_;
};

// Writes a .desktop entry for `executable` (named `nom`, with the theme icon `icone`) under the
// user's applications folder and makes it the default handler of `schema`. Returns false on
// failure (callers ignore it).
bool enregistrer_schema(const std::string& identifiant, const std::string& nom,
                        const std::string& executable, const std::string& schema,
                        const std::string& icone);

}  // namespace cadre
