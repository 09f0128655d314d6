// The window layer as plain code sees it: what a window is made from, and what commands may ask
// of it. The headless runner has none (Args::fenetres() is null there): a command that needs a
// window then fails with a clear message.
#pragma once

#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace cadre {

struct ConfigFenetre {
    std::string label;
    std::string page = "index.html";
    std::string titre;
    int largeur = 800, hauteur = 600;
    int largeur_min = 0, hauteur_min = 0;
    bool visible = false;
    bool centree = true;
    bool decorations = true;
    bool redimensionnable = true;
    bool au_dessus = false;
    bool barre_des_taches = true;  // false: skip taskbar
    bool focus_a_l_affichage = true;
};

class Fenetres {
  public:
    virtual ~Fenetres() = default;
    // From a worker thread: runs f on the main thread and waits for it to finish.
    virtual void sur_principal_et_attendre(std::function<void()> f) = 0;
    // Main thread only. The toplevel window of a label, or null when it does not exist.
    virtual GtkWindow* fenetre(std::string_view label) = 0;
    // Any thread. Raises an event in every window, or only in `cible`; `source` is the sender's
    // label ("" for the host itself).
    virtual void emettre(std::string_view evenement, const boost::json::value& charge,
                         std::optional<std::string> cible = std::nullopt,
                         std::string_view source = "") = 0;
};

}  // namespace cadre
