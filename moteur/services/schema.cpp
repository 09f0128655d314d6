/*
 * Builds the JSON schemas of model answers and checks values and schemas against them. The
 * primitive helpers return bare `{"type": ...}` objects, `liste` wraps an item schema, and `Objet`
 * gathers properties one call at a time until `fin` closes the object by marking every property
 * required and forbidding others. `valider` walks a schema and a value together and returns the
 * path of the first break. `verifier_strict` walks a schema alone. Both paths start at "$" and
 * grow by ".key" for members and by "[i]" (or "[]") for array items.
 */
#include "moteur/services/schema.hpp"

#include <cmath>

#include "moteur/exact/exact.hpp"

namespace kv::moteur::schema {

namespace {
// The description member is added only when non-empty, so an empty description gives just
// `{"type": ...}`.
json::object primitif(std::string_view type, std::string_view description) {
    json::object o{{"type", type}};
    if (!description.empty()) o["description"] = description;
    return o;
}
}  // namespace

json::object texte(std::string_view d) {
    return primitif("string", d);
}
json::object entier(std::string_view d) {
    return primitif("integer", d);
}
json::object nombre(std::string_view d) {
    return primitif("number", d);
}
json::object booleen(std::string_view d) {
    return primitif("boolean", d);
}

// Duplicates are dropped while the first-seen order is kept: {"a","b","a"} gives ["a","b"]. The
// linear search per value makes this quadratic in the number of values.
json::object enumere(const std::vector<std::string>& valeurs, std::string_view d) {
    json::object o{{"type", "string"}};
    json::array e;
    for (auto& v : valeurs)
        if (std::find(e.begin(), e.end(), json::value(v)) == e.end()) e.emplace_back(v);
    if (e.empty()) e.emplace_back("");
    o["enum"] = std::move(e);
    if (!d.empty()) o["description"] = d;
    return o;
}

json::object liste(json::object item, std::string_view d) {
    json::object o{{"type", "array"}, {"items", std::move(item)}};
    if (!d.empty()) o["description"] = d;
    return o;
}

// Giving the same key twice replaces its earlier schema. Returning *this lets calls chain, as in
// `Objet()("a", texte(""))("b", entier("")).fin()`.
Objet& Objet::operator()(std::string_view cle, json::object s) {
    proprietes_[cle] = std::move(s);
    return *this;
}

// `required` is filled from every key of `proprietes_` in insertion order, so this level always
// passes `verifier_strict`. Nested schemas passed to `operator()` are not checked here. Properties
// are copied, so the same Objet can be finished again.
json::object Objet::fin(std::string_view d) const {
    json::object o{{"type", "object"}};
    if (!d.empty()) o["description"] = d;
    o["properties"] = proprietes_;
    json::array requis;
    for (auto& p : proprietes_) requis.emplace_back(p.key());
    o["required"] = std::move(requis);
    o["additionalProperties"] = false;
    return o;
}

namespace {
// Dispatches on the schema's "type" and stops at the first failure, depth first. A nullopt result
// means the whole subtree is valid.
std::optional<std::string> valider_en(const json::value& s, const json::value& v,
                                      const std::string& chemin) {
    std::string_view type = exact::texte(exact::membre(s, "type"));
    auto erreur = [&](std::string_view quoi) {
        return std::optional<std::string>(chemin + ": " + std::string(quoi));
    };
    if (type == "string") {
        if (!v.is_string()) return erreur("expected string");
        // The enum check compares whole JSON values, so a match must be exact, including case.
        if (auto* e = s.get_object().if_contains("enum")) {
            const auto& l = e->get_array();
            if (std::find(l.begin(), l.end(), v) == l.end())
                return erreur("value \"" + std::string(v.get_string()) + "\" outside the enum");
        }
        return std::nullopt;
    }
    // Any JSON number kind is accepted, as long as `exact::est_entier` accepts its numeric value.
    if (type == "integer") {
        if (!v.is_number() || !exact::est_entier(exact::en_nombre(v)))
            return erreur("expected integer");
        return std::nullopt;
    }
    if (type == "number") return v.is_number() ? std::nullopt : erreur("expected number");
    if (type == "boolean") return v.is_bool() ? std::nullopt : erreur("expected boolean");
    if (type == "array") {
        if (!v.is_array()) return erreur("expected array");
        std::size_t i = 0;
        for (const auto& e : v.get_array()) {
            if (auto r = valider_en(exact::membre(s, "items"), e,
                                    chemin + "[" + std::to_string(i) + "]"))
                return r;
            ++i;
        }
        return std::nullopt;
    }
    // Required members are checked before any member's value, so a missing member is reported
    // first. Members are then visited in the value's own order, and one with no schema in
    // `properties` is rejected.
    if (type == "object") {
        if (!v.is_object()) return erreur("expected object");
        const auto& props = exact::membre(s, "properties");
        for (const auto& r : exact::liste(exact::membre(s, "required")))
            if (!v.get_object().contains(exact::texte(r)))
                return erreur("missing " + std::string(exact::texte(r)));
        for (const auto& m : v.get_object()) {
            const auto& p = exact::membre(props, m.key());
            if (p.is_null()) return erreur("unexpected member " + std::string(m.key()));
            if (auto r = valider_en(p, m.value(), chemin + "." + std::string(m.key()))) return r;
        }
        return std::nullopt;
    }
    return erreur("unknown schema type");
}

// Only objects are constrained. Arrays are followed into `items`, and every other type passes.
// Equal counts plus a lookup of each key also catch duplicates in `required`: properties {a,b}
// with required ["a","a"] have equal sizes, but "b" is not found, giving "$.b: not required".
std::optional<std::string> strict_en(const json::value& s, const std::string& chemin) {
    std::string_view type = exact::texte(exact::membre(s, "type"));
    if (type == "array") return strict_en(exact::membre(s, "items"), chemin + "[]");
    if (type != "object") return std::nullopt;
    const auto* props = exact::membre(s, "properties").if_object();
    if (!props) return chemin + ": object without properties";
    if (exact::membre(s, "additionalProperties") != json::value(false))
        return chemin + ": allows other members";
    const auto& requis = exact::liste(exact::membre(s, "required"));
    if (requis.size() != props->size()) return chemin + ": not every property is required";
    for (const auto& p : *props) {
        if (std::find(requis.begin(), requis.end(), json::value(p.key())) == requis.end())
            return chemin + "." + std::string(p.key()) + ": not required";
        if (auto r = strict_en(p.value(), chemin + "." + std::string(p.key()))) return r;
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::string> valider(const json::value& s, const json::value& v) {
    return valider_en(s, v, "$");
}
std::optional<std::string> verifier_strict(const json::value& s) {
    return strict_en(s, "$");
}

}  // namespace kv::moteur::schema
