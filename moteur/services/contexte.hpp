// The call context every prompt is built on: gathered from the state mirror (contexteAppel,
// contexteContact) and written as text. Both are the model's: French whatever the interface.
#pragma once

#include <boost/json.hpp>
#include <string>
#include <string_view>

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::contexte {

namespace json = boost::json;

json::object appel(Moteur& m, const json::value& config);
json::object contact(Moteur& m, std::string_view contact_id, std::string_view exclure);

struct OptionsTexte {
    bool une_langue = false;    // the model writes everything in the interface language
    bool base_process = false;  // each step with what the team already wrote (brief)
    bool sans_process = false;
    bool sans_brief = false;
    enum class Portee { tout, entreprise, entreprise_profil } portee = Portee::tout;
};
std::string texte(Moteur& m, const json::value& ctx, const OptionsTexte& o = {});

// "Langue de l'appel : ..." by interface language, call language and single-language mode.
std::string ligne_langue(Moteur& m, std::string_view langue_appel, bool une_langue);
// The qualification grid block (empty without items).
std::string bloc_grille(Moteur& m, const json::value& grille, std::string_view type,
                        const json::value& contact);

bool premier_contact(Moteur& m, const json::value& ctx);
bool nouveau_prospect(Moteur& m, std::string_view appel_id);

// A day "AAAA-MM-JJ" of an ISO text in the Engine's zone ("" when unreadable).
std::string jour_de(Moteur& m, std::string_view iso);

}  // namespace kv::moteur::contexte
