// What commands may ask of the window layer. The headless runner has none (Args::fenetres() is
// null there): a command that needs a window then fails with a clear message.
#pragma once

#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace cadre {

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
