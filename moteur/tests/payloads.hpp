// One payload per task that passes validation (with and without process or grid where it
// matters), over the state of etat_services.hpp, and the calls that build them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "outils.hpp"

// Builds a live payload through the engine's payloadLive operation. extra is spliced inside the
// object just before its closing brace, so it must start with a comma: extra `,"demande":"x"`
// gives `{"appelId":"ap_2","demande":"x"}`.
inline std::string payload_live(kv::moteur::Moteur& m, const std::string& extra = "") {
    return appeler(m, "payloadLive", {R"({"appelId":"ap_2")" + extra + "}"});
}

// Builds the request for a task, passing the task, payload, model and format as strings in that
// order. appeler_json parses the answer, so an engine error or non-JSON text comes back as the
// string "non JSON" rather than an object.
inline boost::json::value requete(kv::moteur::Moteur& m, const std::string& tache,
                                  const std::string& payload,
                                  const std::string& modele = "claude-haiku-4-5",
                                  const std::string& format = "true") {
    return appeler_json(m, "requete", {tache, payload, modele, format});
}

// A payload per task that passes validation, with and without process or grid where it matters.
inline std::vector<std::pair<std::string, std::string>> payloads(kv::moteur::Moteur& m) {
    // The live payload and both contexts are built by the engine passed in, so they follow its
    // loaded state and interface language. This is why each interface builds its own list.
    std::string live = payload_live(m);
    std::string ctx = appeler(m, "contexteAppel", {R"({"contactId":"ct_1","type":"decouverte"})"});
    // The "libre" call type gives a second variant of the brief and analysis payloads besides
    // "decouverte".
    std::string ctx_libre = appeler(m, "contexteAppel", {R"({"contactId":"ct_1","type":"libre"})"});
    // Two turns, one per speaker, with start offsets in milliseconds, reused by analyse,
    // synthese_manager and compte_rendu.
    std::string transcript =
        R"([{"locuteur":"vous","texte":"Bonjour","debutMs":0},{"locuteur":"prospect","texte":"C'est cher.","debutMs":5000}])";
    // The text already carries its JSON quotes, so it is spliced directly as a string value.
    std::string texte =
        R"("Relevo planifie les techniciens des entreprises de maintenance depuis 2019.")";
    // Tasks may appear more than once with different payloads. Consumers pair two lists built by
    // different engines by index, so the order of this list matters.
    return {
        {"objection", live},
        {"questions", live},
        {"recap", live},
        {"libre", payload_live(m, R"(,"demande":"Que dire sur le prix ?")")},
        {"suivi",
         payload_live(
             m,
             R"(,"conseilPermis":true,"ressourcePermis":true,"ressources":[{"id":"r1","nom":"Cas client"}],"questionPermise":true)")},
        {"brief", R"({"contexte":)" + ctx + "}"},
        {"brief", R"({"contexte":)" + ctx_libre + "}"},
        {"analyse",
         R"({"contexte":)" + ctx + R"(,"transcript":)" + transcript +
             R"(,"equipe":true,"relances":{"dateAppel":"2024-06-12","rythme":[1,3]},"nouveauProspect":true,"metriques":{"dureeSec":600,"partVous":85,"questionsVous":0}})"},
        {"analyse", R"({"contexte":)" + ctx_libre + R"(,"transcript":)" + transcript +
                        R"(,"prospection":{"identite":true}})"},
        {"synthese_manager", R"({"contexte":)" + ctx + R"(,"transcript":)" + transcript + "}"},
        {"compte_rendu", R"({"contexte":)" + ctx + R"(,"transcript":)" + transcript +
                             R"(,"appel":{"notes":"Note \"\"\" piège"}})"},
        {"relances",
         R"({"contexte":)" + ctx +
             R"(,"analyse":{"verdict":"ok"},"appel":{"debut":"2024-06-12T07:00:00Z"}})"},
        {"relances",
         R"({"contexte":)" + ctx +
             R"(,"redaction":{"mode":"etape","etape":{"jour":30,"canal":"email","motif":"j30"}}})"},
        {"profil_depuis_texte", R"({"texte":)" + texte + "}"},
        {"reponses_objections",
         R"({"objections":[{"texte":"Trop cher","categorie":"prix"},{"texte":"Pas le temps","categorie":"xyz"}]})"},
        {"reponses_objections", R"({"nombre":4})"},
        {"positionnement", "{}"},
        {"framework_depuis_texte",
         R"({"texte":"Découverte, puis démo, puis closing : trois étapes.","cible":"grille"})"},
        {"framework_depuis_texte",
         R"({"texte":"Découverte, puis démo, puis closing : trois étapes.","cible":"deroule","typeAppel":"demo"})"},
        {"framework_depuis_texte",
         R"({"texte":"Découverte, puis démo, puis closing : trois étapes."})"},
        {"guide_etapes",
         R"({"process":{"nom":"P"},"etapes":[{"id":"a","nom":"A"},{"id":"b","nom":"B"}],"cibles":["b"]})"},
        {"enrichir_entreprise", R"({"texte":)" + std::string(R"(")") + std::string(120, 'x') +
                                    R"(","contact":{"societe":"Acme"}})"},
        {"contact_depuis_texte", R"({"texte":"Claire Morel, DAF chez Acme"})"},
        {"argumentaire_ranger",
         R"({"texte":"Notre pitch : on fait gagner six heures par semaine aux équipes."})"},
        {"argumentaire_entretien", "{}"},
        {"argumentaire_rediger", R"({"partie":"cycle","types":["prospection"]})"},
        {"argumentaire_completer",
         R"({"partie":"demo","element":{"partie":"demo","type":"moment"}})"},
    };
}
