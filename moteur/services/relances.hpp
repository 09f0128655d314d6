// Follow-up sequences: planning on business days, channels, and the life of a sequence once the
// salesperson turns it on. Shared between the planning and the life-cycle files.
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "moteur/exact/temps.hpp"

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::relances {

namespace json = boost::json;
using exact::Jour;

inline constexpr int kPuisTousLes = 90;
inline constexpr int kLimiteCourte = 14;
inline constexpr int kDelaiSommeil = 3;
inline constexpr int kMaxEtapes = 60;
inline constexpr int kAVenirMin = 2;

// Days "AAAA-MM-JJ".
std::optional<Jour> jour_de(const json::value& v);
std::string ecrire(const Jour& j);
bool ouvre(const Jour& j);
// A weekend day moved to Monday (sens > 0) or back to Friday (sens < 0), at most 3 days tried.
Jour jour_ouvre(Jour j, int sens = 1);
// The business day on or after the day after j.
Jour ouvre_suivant(const Jour& j);
// The instant of a "now" argument (ms or ISO text), else the clock's.
double instant(Moteur& m, const json::value& v);
Jour aujourdhui(Moteur& m, double ms);

// A cadence read from a list (numbers, "J+3", "j3"); the default cadence when nothing is left.
std::vector<int> rythme(const json::value& v);
bool canal_valide(std::string_view c);
// The channels a contact can be reached on.
struct Canaux {
    bool whatsapp = false;
    bool email = false;
};
Canaux canaux_de(const json::value& v);
std::string canal_par_defaut(const Canaux& c, bool informel);
std::string tester_canal(std::string_view demande, const Canaux& c);
bool email_valide(std::string_view s);
std::string normaliser_telephone(std::string_view numero, std::string_view pays = "33");

// Default reason of a step, by motif then by day, in the interface language.
std::string raison_defaut(Moteur& m, std::string_view motif, int jour, std::string_view moment);
// The step's cadence day (N of "jN"), else its day after the call.
int jour_cadence(const json::value& etape);
bool longue(const json::value& etape);
bool repete(const json::object& seq);
bool active(const json::object& seq);
// Extends an active repeating sequence so that 2 steps are always ahead.
void prolonger(Moteur& m, json::object& seq);
// The user-facing text of a key under "relances.sequence.".
std::string texte(Moteur& m, std::string_view cle, std::string_view v = {});
[[noreturn]] void refuser(Moteur& m, std::string_view cle);
// Follow-up settings of the company, normalised.
json::object normaliser_reglages(Moteur& m, const json::value& brut);
std::vector<int> rythme_pour_type(const json::value& reglages, std::string_view type);
std::string ressource_choisie(const json::value& reglages, std::string_view type,
                              const json::value& etape);
std::string normaliser_lien(std::string_view s);

// The plan after a call (options dateAppel, issue, rdv, dateDemandee, rythme, moments).
json::value plan(Moteur& m, const json::value& options);
// The proposal made from the model's steps; null when the raw value holds no steps.
json::value normaliser(Moteur& m, const json::value& brut, const json::value& options);
json::value moments_normalises(Moteur& m, const json::value& brut, const json::value& jour);
// The days of a cadence typed by the user; refuses with the user's message.
json::value lire_rythme(Moteur& m, std::string_view s);
std::string texte_rythme(Moteur& m, const json::value& jours);

}  // namespace kv::moteur::relances
