// Arbitrary model answers through the normalisers: never a crash, and normalising the result
// again gives the same result (what is stored does not drift when it is read back).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commun/json_js.hpp"
#include "moteur/src/moteur.hpp"

namespace json = boost::json;

namespace {

const char* kGrille =
    R"({"items":[{"id":"budget","nom":"Budget","questions":["Quel budget ?"]},{"id":"decideur","nom":"Décideur"},
    {"id":"echeance","nom":"Échéance"}]})";
const char* kProcess =
    R"({"etapes":[{"id":"ouverture","nom":"Ouverture"},{"id":"douleur","nom":"Douleur"},{"id":"suite","nom":"Suite"}]})";
const char* kOptionsSuivi =
    R"({"framework":{"etapes":[{"id":"ouverture","nom":"Ouverture"},{"id":"douleur","nom":"Douleur"}],
    "qualification":{"items":[{"id":"budget","nom":"Budget"},{"id":"decideur","nom":"Décideur"}]}},
    "aReperer":[{"etapeId":"douleur","rang":0,"question":"Q"},{"etapeId":"suite","rang":2,"question":"R"}],
    "profil":true,"conseil":true,"ressources":["r1","r2"],"question":true,"contexte":{}})";

json::value lire(std::string_view s) {
    kv::ErreurJson e;
    auto v = kv::lire_json(s, e);
    return v ? *v : json::value();
}

void verifier(kv::moteur::Moteur& m, std::string_view op, const json::value& brut, const char* arg2,
              json::value (*reemballer)(const json::value&) = nullptr) {
    json::value args[] = {brut, lire(arg2)};
    auto un = m.appeler(op, args);
    if (!un.ok) return;  // an argument that is a string of invalid JSON is refused, not normalised
    json::value sortie = un.valeur.valeur();
    json::value encore[] = {reemballer ? reemballer(sortie) : sortie, args[1]};
    auto deux = m.appeler(op, encore);
    if (!deux.ok || kv::json_js(deux.valeur.valeur()) != kv::json_js(sortie)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
    static kv::moteur::Moteur m(kv::moteur::Options{
        kv::exact::Horloge::fixe(1718179200000, "Europe/Paris"), kv::exact::source_graine(1)});
    std::string_view texte(reinterpret_cast<const char*>(d), n);
    kv::ErreurJson e;
    auto lu = kv::lire_json(texte, e);
    json::value brut = lu ? *lu : json::value(json::string(texte));

    verifier(m, "normaliserSuivi", brut, kOptionsSuivi);
    verifier(m, "normaliserQualificationEntendue", brut, kGrille);
    verifier(m, "normaliserGuideEtapes", brut, kProcess);
    verifier(m, "normaliserBriefEtapes", brut, kProcess);
    verifier(m, "normaliserBriefQualification", brut, kGrille);
    verifier(m, "profilAcheteurDe", brut, "null");
    verifier(
        m, "normaliserQuestionsPosees", brut,
        R"([{"etapeId":"douleur","rang":0},{"etapeId":"suite","rang":2},{"etapeId":"suite","rang":3}])");
    // The key questions read the brief they came from; the result goes back in as that brief.
    json::value args[] = {brut, lire(kGrille), lire(kProcess)};
    auto un = m.appeler("normaliserQuestionsCles", args);
    if (un.ok) {
        json::value brief = json::object{{"questionsCles", un.valeur.valeur()}};
        json::value encore[] = {brief, args[1], args[2]};
        auto deux = m.appeler("normaliserQuestionsCles", encore);
        if (!deux.ok || kv::json_js(deux.valeur.valeur()) != kv::json_js(un.valeur.valeur()))
            __builtin_trap();
    }
    // The detectors never fail on any text.
    json::value t[] = {json::string(texte), lire(R"({"prenom":"Claire"})")};
    if (!m.appeler("detecterObjection", t).ok || !m.appeler("detecterQualification", t).ok)
        __builtin_trap();
    return 0;
}
