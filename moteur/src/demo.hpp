// Demonstration content (donnees/demo.fr.json, demo.en.json): a small company and offer, contacts
// at several stages, past calls, and a scripted discovery call. Dates are written relative to today
// ("@J-3T10:30", "@J+2") and resolved against the Engine's clock.
#pragma once

#include <boost/json.hpp>

namespace kv::moteur {

class Moteur;
boost::json::value etat_demo(Moteur& m);
boost::json::value scenario_demo(Moteur& m);

}  // namespace kv::moteur
