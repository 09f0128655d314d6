// Offline answers of every model task, used without an account or when a demonstration is forced.
// The content comes from donnees/reponses_demo.*.json; it is fitted to the schema of the request
// the payload would make, so that a demonstration answer goes through the same normalisers as a
// real one.
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/detecteur.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/requete.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur {

namespace {
using exact::membre;

// Lists the enumeration values of a schema in schema order, skipping empty strings. Out-of-enum
// strings are replaced from this list, and "$parEnum" lists are expanded over it.
std::vector<std::string> valeurs_non_vides(const json::value& schema) {
    std::vector<std::string> r;
    for (const auto& v : exact::liste(membre(schema, "enum")))
        if (!exact::texte(v).empty()) r.emplace_back(exact::texte(v));
    return r;
}

// The model value fitted to the schema: members in the schema's order, missing ones neutral,
// values outside an enumeration replaced by one of its values, "$parEnum" lists expanded to one
// element per value of the named enumeration.
json::value conformer(const json::value& s, const json::value& modele, std::size_t index) {
    // The dispatch is on the schema's "type" member. A missing or unrecognised type reaches the
    // final return and yields null.
    std::string_view type = exact::texte(membre(s, "type"));
    if (type == "string") {
        const auto* e = membre(s, "enum").if_array();
        if (!e) return json::value(exact::texte(modele));
        // A model string that is exactly one of the enum values is kept. Anything else is replaced
        // by value index modulo the count, so successive array elements rotate through the values.
        // For example, with values a, b, c and index 4, the result is b.
        if (modele.is_string() && std::find(e->begin(), e->end(), modele) != e->end())
            return modele;
        auto v = valeurs_non_vides(s);
        // Every enum value is empty, so there is nothing to rotate through and the empty string is
        // used.
        if (v.empty()) return json::value("");
        return json::value(v[index % v.size()]);
    }
    if (type == "integer")
        return modele.is_number() ? json::value(exact::arrondi(exact::en_nombre(modele)))
                                  : json::value(0);
    if (type == "number") return modele.is_number() ? modele : json::value(0);
    if (type == "boolean") return modele.is_bool() ? modele : json::value(false);
    if (type == "array") {
        const auto& item = membre(s, "items");
        json::array r;
        // The model {"$parEnum": key, "modele": template} produces one element per non-empty enum
        // value of items.properties[key]. Each element is fitted from the same template with its
        // own index.
        if (modele.is_object() && modele.get_object().contains("$parEnum")) {
            std::string cle(exact::texte(membre(modele, "$parEnum")));
            auto valeurs = valeurs_non_vides(membre(membre(item, "properties"), cle));
            for (std::size_t i = 0; i < valeurs.size(); ++i) {
                json::value x = conformer(item, membre(modele, "modele"), i);
                // The member is written after conformer so it always equals the i-th enum value,
                // whatever the template or the rotation put there.
                x.get_object()[cle] = valeurs[i];
                r.push_back(std::move(x));
            }
            return r;
        }
        // For a plain list, each element's position becomes its index. Out-of-enum strings in
        // element 0, 1, 2… therefore receive different enum values.
        std::size_t i = 0;
        for (const auto& e : exact::liste(modele)) r.push_back(conformer(item, e, i++));
        return r;
    }
    if (type == "object") {
        // Only the schema's properties are emitted: model members the schema does not know are
        // dropped, and absent ones are fitted from a missing value. The index passes down
        // unchanged, so the whole subtree of one array element shares one position.
        json::object r;
        if (const auto* p = membre(s, "properties").if_object())
            for (const auto& x : *p)
                r[x.key()] = conformer(x.value(), membre(modele, x.key()), index);
        return r;
    }
    return nullptr;
}

// An explicit derniereProspect wins. Otherwise the transcript is scanned from its end for the last
// entry whose locuteur is not "vous". An empty string means neither exists.
std::string derniere_prospect(const json::value& p) {
    std::string d = tx(p, "derniereProspect");
    if (!d.empty()) return d;
    const auto& l = exact::liste(membre(p, "transcript"));
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        if (tx(*it, "locuteur") != "vous") return tx(*it, "texte");
    return {};
}

// Builds the real request for the task only to get its schema (r.schema, used at the end), so the
// demonstration answer ends up with exactly the shape a real answer of this task would have.
json::value reponse_demo(Moteur& m, std::string_view tache, const json::value& payload) {
    requete::Requete r = requete::construire(m, tache, payload);
    // sous stays alive until the function returns, so every text lookup below happens while it is
    // in place.
    SousLangue sous(m, langue_payload(payload));
    std::string cle(tache);
    // Relances with an object "redaction" member get their own demonstration content.
    // argumentaire_completer reuses the content of argumentaire_rediger.
    if (tache == "relances" && membre(payload, "redaction").is_object()) cle = "relances_redaction";
    if (tache == "argumentaire_completer") cle = "argumentaire_rediger";
    const Textes reponses{m, "reponses_demo."};
    json::value modele = reponses.valeur(cle);
    // The category comes from the payload's detection, or else from running the objection detector
    // on the prospect's last line. A category with no object variant, an empty one included, falls
    // back to the "prix" variant.
    if (tache == "objection") {
        std::string cat = tx(membre(payload, "detection"), "categorie");
        if (cat.empty()) cat = tx(detecteur::objection(m, derniere_prospect(payload)), "categorie");
        const auto& variantes = reponses.valeur("objection");
        modele =
            membre(variantes, cat).is_object() ? membre(variantes, cat) : membre(variantes, "prix");
    }
    // A non-empty payload list replaces the stored model, so the answer echoes the user's own
    // objections.
    if (tache == "reponses_objections" && !exact::liste(membre(payload, "objections")).empty()) {
        const auto& types = exact::liste(membre(modele, "objections"));
        json::array l;
        for (const auto& o : exact::liste(membre(payload, "objections"))) {
            std::string texte = court(o, 300);
            // Empty texts are skipped, and once 20 entries are collected every remaining objection
            // is skipped too.
            if (texte.empty() || l.size() >= 20) continue;
            std::string cat = tx(o, "categorie");
            // ref starts at the first stored type, and the loop keeps the last type with a
            // matching categorie. An unknown category therefore gets the first type's reponse.
            json::value ref = types.empty() ? json::value(nullptr) : types[0];
            for (const auto& t : types)
                if (tx(t, "categorie") == cat) ref = t;
            l.push_back(json::object{
                {"categorie", cat}, {"libelle", texte}, {"reponse", membre(ref, "reponse")}});
        }
        modele = json::object{{"objections", std::move(l)}};
    }
    // The top-level call starts at index 0, so a single enum field with an out-of-enum model takes
    // the first non-empty value.
    return conformer(r.schema, modele, 0);
}

Resultat op_reponse_demo(Moteur& m, Arguments a) {
    // Argument 0 is the task name and argument 1 the payload; the result is returned as data.
    return Resultat::donnees(reponse_demo(m, arg_texte(a, 0), arg_json(a, 1)));
}

// Each entry gives the exposed name, the handler, the argument signature and the result type.
const Operation kOperations[] = {
    {"reponseDemo", op_reponse_demo, "[tache: string, payload: Json]", "Json"},
};
}  // namespace

std::span<const Operation> operations_demo_reponses() {
    return kOperations;
}

}  // namespace kv::moteur
