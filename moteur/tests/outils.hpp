#pragma once

#include <string>
#include <vector>

#include "commun/json_js.hpp"
#include "moteur/src/moteur.hpp"

// An Engine with a fixed clock (2024-06-12T08:00:00Z, Paris) and repeatable ids.
inline kv::moteur::Options options_test() {
    return kv::moteur::Options{kv::exact::Horloge::fixe(1718179200000, "Europe/Paris"),
                               kv::exact::source_graine(7)};
}

// Calls an operation with string arguments, as the web application does; fails the test on error.
inline std::string appeler(kv::moteur::Moteur& m, const std::string& op,
                           std::vector<std::string> args = {}) {
    auto r = m.appeler_textes(op, args);
    if (!r.ok) return "ERREUR " + r.erreur;
    return r.valeur.en_texte();
}

inline boost::json::value appeler_json(kv::moteur::Moteur& m, const std::string& op,
                                       std::vector<std::string> args = {}) {
    kv::ErreurJson e;
    auto v = kv::lire_json(appeler(m, op, std::move(args)), e);
    return v ? *v : boost::json::value("non JSON");
}
