// Arbitrary model answers through the analysis: normalising never crashes and normalising its own
// result gives it back unchanged (a stored analysis read back does not drift); the whole
// finalisation (caps, process share) never crashes either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commun/json_js.hpp"
#include "moteur/src/moteur.hpp"

namespace json = boost::json;

namespace {

// Process fixture: three weighted steps, only one with questions, and a deroule object so the
// framework path is taken. Its qualification grid has one item tied to a contact field and one
// without a field.
const char* kProcess = R"({"id":"fw_1","nom":"Process","partScore":50,
  "etapes":[{"id":"ouverture","nom":"Ouverture","criteres":["Cadre posé"],"poids":20},
            {"id":"douleur","nom":"Douleur","criteres":["Douleur chiffrée","Impact"],"poids":50,"questions":["Combien ?"]},
            {"id":"suite","nom":"Suite","criteres":["Date"],"poids":30}],
  "deroule":{"type":"decouverte","modele":"maison"},
  "qualification":{"items":[{"id":"budget","nom":"Budget","champ":"budget"},{"id":"decideur","nom":"Décideur"}]}})";
// Call fixture: the empty contactId makes the analysis check a heard identity against the
// transcript. The detections at 30 s and 90 s can come back as objections, and the objection aid
// at 40 s falls inside the 90 s window after the first detection.
const char* kAppel = R"({"id":"ap_1","contactId":"","type":"decouverte",
  "detections":[{"tMs":30000,"categorie":"prix","extrait":"C'est trop cher pour nous."},
                {"tMs":90000,"categorie":"timing","extrait":"Pas avant la rentrée."}],
  "transcript":[{"locuteur":"prospect","texte":"C'est trop cher pour nous, Marc Dubois, 06 11 22 33 44.","debutMs":30000},
                {"locuteur":"vous","texte":"Je comprends, qu'est-ce qui coince ?","debutMs":35000},
                {"locuteur":"prospect","texte":"Pas avant la rentrée.","debutMs":90000}],
  "aides":[{"tache":"objection","tMs":40000,"resultat":{"aDire":"Comparé à quoi ?"}}],
  "qualification":[{"item":"budget","valeur":"20 k€"}]})";
// Metrics chosen to trigger caps: partVous above 80 and zero questions.
const char* kMetriques = R"({"dureeSec":600,"partVous":82,"questionsVous":0,"nbEchanges":12})";
const char* kRelances = R"({"dateAppel":"2024-06-12"})";

// A fixture that does not parse becomes null instead of stopping the run, so the operations still
// see a defined argument.
json::value lire(std::string_view s) {
    kv::ErreurJson e;
    auto v = kv::lire_json(s, e);
    return v ? *v : json::value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
    // Built once for all inputs, with a fixed clock and seed, so two runs on the same bytes see
    // the same time and randomness.
    static kv::moteur::Moteur m(kv::moteur::Options{
        kv::exact::Horloge::fixe(1718179200000, "Europe/Paris"), kv::exact::source_graine(1)});
    std::string_view texte(reinterpret_cast<const char*>(d), n);
    kv::ErreurJson e;
    auto lu = kv::lire_json(texte, e);
    // Bytes that are not JSON are passed on as a JSON string, so the normaliser is also fed plain
    // text.
    json::value brut = lu ? *lu : json::value(json::string(texte));
    static const json::value process = lire(kProcess), appel = lire(kAppel),
                             metriques = lire(kMetriques), relances = lire(kRelances);

    for (std::string_view type : {"decouverte", "libre", "prospection"}) {
        json::value args[] = {brut, process, json::string(type), relances, appel};
        auto un = m.appeler("normaliserAnalyse", args);
        if (!un.ok) continue;  // a string of invalid JSON is refused, not normalised
        json::value encore[] = {un.valeur.valeur(), process, json::string(type), relances, appel};
        auto deux = m.appeler("normaliserAnalyse", encore);
        // Compared as serialised text, so a change in key order or number formatting between the
        // two passes also counts as drift.
        if (!deux.ok || kv::json_js(deux.valeur.valeur()) != kv::json_js(un.valeur.valeur()))
            __builtin_trap();
        json::value fin[] = {brut, metriques, process, json::string(type), relances, appel};
        auto f = m.appeler("finaliserAnalyse", fin);
        // A refused finalisation must carry a message; refusing with an empty error aborts the
        // run.
        if (!f.ok && f.erreur.empty()) __builtin_trap();
    }
    return 0;
}
