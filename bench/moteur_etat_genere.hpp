// The generated state of the Engine benchmarks: about 20 MB, 2,000 contacts, 400 discovery calls of
// 300 transcript segments each.
#pragma once

#include <boost/json.hpp>
#include <random>
#include <string>

#include "commun/json_js.hpp"

// Built on the first call, thread-safe as a function-local static, and kept for the life of the
// process. Every benchmark of the executable shares this one text.
inline const std::string& etat_genere() {
    static const std::string texte = [] {
        std::mt19937 g(12);
        const char* phrases[] = {
            "Bonjour, je vous appelle au sujet de votre planning d'interventions.",
            "Honnêtement, le lundi matin c'est compliqué, on refait tout à la main.",
            "Ça nous coûte environ six heures par semaine, parfois plus en hiver.",
            "Qui d'autre participe à la décision chez vous ?",
            "Notre directeur financier valide tout ce qui dépasse dix mille euros.",
            "Je vous propose une démo jeudi à 15 h avec Karim.",
            "C'est un peu cher pour nous, il faudrait voir les conditions…",
        };
        boost::json::object etat;
        etat["version"] = 2;
        etat["reglages"] = boost::json::object{{"onboarde", true}, {"langue", "fr"}};
        etat["entreprise"] = boost::json::object{{"nom", "Relevo"},
                                                 {"benefices", boost::json::array{"6 h gagnées"}}};
        boost::json::array contacts, appels, interactions;
        // Contacts ct_100000 to ct_101999. Each has one note interaction pointing to it, whose
        // summary is the sentence three places after the contact's own note.
        for (int i = 0; i < 2000; ++i) {
            contacts.push_back(
                boost::json::object{{"id", "ct_" + std::to_string(100000 + i)},
                                    {"prenom", "Élodie"},
                                    {"nom", "Martin " + std::to_string(i)},
                                    {"poste", "Directrice des opérations"},
                                    {"societe", "Société n°" + std::to_string(i)},
                                    {"email", "contact" + std::to_string(i) + "@exemple.fr"},
                                    {"tel", "06 12 34 56 78"},
                                    {"tags", boost::json::array{"PME", "chauffage"}},
                                    {"notes", phrases[i % 7]},
                                    {"etape", "decouverte"},
                                    {"valeur", 12000 + i},
                                    {"probabilite", 0.4},
                                    {"creeLe", "2024-05-01T10:00:00.000Z"},
                                    {"majLe", "2024-06-01T10:00:00.000Z"}});
            interactions.push_back(
                boost::json::object{{"id", "in_" + std::to_string(i)},
                                    {"contactId", "ct_" + std::to_string(100000 + i)},
                                    {"type", "note"},
                                    {"date", "2024-06-01T10:00:00.000Z"},
                                    {"resume", phrases[(i + 3) % 7]}});
        }
        // Calls ap_0 to ap_399. Call a belongs to contact ct_(100000 + a), so only the first 400
        // contacts have a call. The text starts at sentence (a + s) % 7, so consecutive calls
        // differ. 300 segments × 4 s = 1,200,000 ms, which matches the 1200 s duration.
        for (int a = 0; a < 400; ++a) {
            boost::json::array transcript;
            for (int s = 0; s < 300; ++s)
                transcript.push_back(boost::json::object{{"id", "sg_" + std::to_string(s)},
                                                         {"locuteur", s % 2 ? "prospect" : "vous"},
                                                         {"texte", phrases[(a + s) % 7]},
                                                         {"debutMs", s * 4000},
                                                         {"finMs", s * 4000 + 3500},
                                                         {"final", true}});
            // Every call already has the "analyse" status and an analysis object with a score and
            // a summary.
            appels.push_back(boost::json::object{
                {"id", "ap_" + std::to_string(a)},
                {"contactId", "ct_" + std::to_string(100000 + a)},
                {"type", "decouverte"},
                {"debut", "2024-06-01T10:00:00.000Z"},
                {"duree", 1200},
                {"statut", "analyse"},
                {"transcript", std::move(transcript)},
                {"analyse", boost::json::object{{"score", 72.5}, {"resume", phrases[a % 7]}}}});
        }
        // The arrays are moved in rather than copied.
        etat["contacts"] = std::move(contacts);
        etat["interactions"] = std::move(interactions);
        etat["appels"] = std::move(appels);
        // Written to text with json_js, the same writer the Engine benchmarks use for their
        // arguments.
        return kv::json_js(etat);
    }();
    return texte;
}
