// The texts of the data files, read through an object bound to a key prefix:
// `const Textes live{m, "live."}; live("titre")` reads "live.titre". Two sorts of files:
// - donnees/<file>.modele.json, the texts sent to the model (prompts, context text, schema
//   descriptions): French only, the same in both interfaces;
// - donnees/<file>.fr.json and <file>.en.json, the texts shown to the user: the English text when
//   the Engine writes in English and has it, else the French one.
// A key lives in one sort only.
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::moteur {

namespace json = boost::json;
class Moteur;

class Textes {
  public:
    Textes(const Moteur& m, std::string_view prefixe) : m_(m), prefixe_(prefixe) {}

    // The text of a key; a list reads as its lines joined with "\n". A missing key is a build
    // fault: it is recorded for the tests and the key itself is returned.
    std::string operator()(std::string_view cle) const;
    // The same with its "{v}" placeholder replaced by v.
    std::string operator()(std::string_view cle, std::string_view v) const;
    // The raw value (a list, an object); null, and recorded, when missing.
    const json::value& valeur(std::string_view cle) const;
    // The text of a key that may be absent: nothing recorded when it is.
    std::optional<std::string> si_present(std::string_view cle) const;
    // The texts under a longer prefix.
    Textes sous(std::string_view prefixe) const {
        return Textes(m_, prefixe_ + std::string(prefixe));
    }

  private:
    const Moteur& m_;
    std::string prefixe_;
};

// The file names (without suffix) whose texts are read; each is also the first part of its keys.
std::span<const std::string_view> fichiers_de_textes();

// The keys asked for and not found since the process started, sorted; a test fails on any.
std::vector<std::string> textes_manquants();
void oublier_textes_manquants();

}  // namespace kv::moteur
