/*
 * Implements the command registry, argument reading, generation of the page's TypeScript map, and
 * dispatch. Repartiteur::appeler first runs verifier against the Registre: the command must exist
 * and the window must be allowed, then each declared parameter is checked for presence, type and
 * UTF-8. Only then does it wrap the call in Args and run it through executer_protege, inline on
 * the main thread or on the pool with the reply posted back to the main thread. module_typescript
 * reads the same declarations, so a command's name, parameters and result type are written once.
 */
#include "cadre/commandes.hpp"

#include <algorithm>
#include <exception>

#include "commun/utf8.hpp"

namespace cadre {

namespace {
// Fallbacks that valeur and tableau return by reference; they are namespace statics, so those
// references stay valid for the whole run.
const json::value kNull = nullptr;
const json::array kTableauVide;

// Points into the object itself, or is null when the key is absent; callers then treat a missing
// key and an explicit JSON null alike.
const json::value* chercher(const json::object& o, std::string_view cle) {
    auto it = o.find(cle);
    return it == o.end() ? nullptr : &it->value();
}

// quelconque and canal pass here because channels are checked against Appel::canaux instead, and
// texte_ou_null accepts missing or string whatever optionnel says. For the other types a missing
// or null value passes only when optional: a null "n" of Type::nombre passes with optionnel=true
// and is refused otherwise.
bool type_accepte(const json::value* v, Type t, bool optionnel) {
    const bool absent = v == nullptr || v->is_null();
    switch (t) {
        case Type::quelconque:
        case Type::canal:
            return true;
        case Type::texte_ou_null:
            return absent || v->is_string();
        default:
            break;
    }
    if (absent) return optionnel;
    switch (t) {
        case Type::texte:
            return v->is_string();
        case Type::booleen:
            return v->is_bool();
        case Type::nombre:
            return v->is_number();
        case Type::tableau:
            return v->is_array();
        case Type::objet:
            return v->is_object();
        default:
            return false;
    }
}
}  // namespace

// These accessors never throw: a missing or mistyped key yields an empty string, false, 0.0 or the
// empty array, so required keys rely on verifier having run first.
std::string Args::texte(std::string_view cle) const {
    auto* v = chercher(brut_, cle);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::optional<std::string> Args::texte_ou_null(std::string_view cle) const {
    auto* v = chercher(brut_, cle);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->get_string());
}

bool Args::booleen(std::string_view cle) const {
    auto* v = chercher(brut_, cle);
    return v && v->is_bool() && v->get_bool();
}

std::optional<bool> Args::booleen_ou_null(std::string_view cle) const {
    auto* v = chercher(brut_, cle);
    if (!v || !v->is_bool()) return std::nullopt;
    return v->get_bool();
}

double Args::nombre(std::string_view cle) const {
    return nombre_ou_null(cle).value_or(0.0);
}

std::optional<double> Args::nombre_ou_null(std::string_view cle) const {
    auto* v = chercher(brut_, cle);
    if (!v || !v->is_number()) return std::nullopt;
    return v->to_number<double>();
}

const json::array& Args::tableau(std::string_view cle) const {
    auto* v = chercher(brut_, cle);
    return v && v->is_array() ? v->get_array() : kTableauVide;
}

const json::value& Args::valeur(std::string_view cle) const {
    auto* v = chercher(brut_, cle);
    return v ? *v : kNull;
}

std::shared_ptr<Canal> Args::canal(std::string_view cle) const {
    auto it = canaux_.find(std::string(cle));
    return it == canaux_.end() ? nullptr : it->second;
}

// Stored header names are lower-case, so the requested name is lowered first: "Content-Type" finds
// "content-type". Non-raw calls have no header map and always get nothing.
std::optional<std::string> Args::entete(std::string_view nom) const {
    if (!entetes_) return std::nullopt;
    std::string bas(nom);
    // Goes through unsigned char because std::tolower is undefined for negative char values.
    for (auto& c : bas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = entetes_->find(bas);
    if (it == entetes_->end()) return std::nullopt;
    return it->second;
}

// A later declaration with the same name replaces the earlier one; the name is copied first
// because c itself is moved into the map.
void Registre::ajouter(Commande c) {
    auto nom = c.nom;
    commandes_.insert_or_assign(std::move(nom), std::move(c));
}

const Commande* Registre::trouver(std::string_view nom) const {
    auto it = commandes_.find(std::string(nom));
    return it == commandes_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registre::noms() const {
    std::vector<std::string> n;
    for (auto& [k, _] : commandes_) n.push_back(k);
    // Sorting gives the generated module a stable order, which the unordered_map alone would not.
    std::sort(n.begin(), n.end());
    return n;
}

bool Registre::permise(std::string_view fenetre, std::string_view commande) const {
    const Commande* c = trouver(commande);
    return c && std::find(c->fenetres.begin(), c->fenetres.end(), fenetre) != c->fenetres.end();
}

namespace {
// optionnel starts from the declaration but is forced to true for texte_ou_null and quelconque,
// since both read a missing key as null.
std::string type_typescript(const Param& p, bool& optionnel) {
    optionnel = p.optionnel;
    switch (p.type) {
        case Type::texte:
            return "string";
        case Type::texte_ou_null:
            optionnel = true;
            return "string | null";
        case Type::booleen:
            return "boolean";
        case Type::nombre:
            return "number";
        case Type::tableau:
            return "unknown[]";
        case Type::objet:
            return "Record<string, unknown>";
        case Type::canal:
            return "Canal";
        case Type::quelconque:
            optionnel = true;
            return "unknown";
    }
    return "unknown";
}

// Example: params id (texte) and n (nombre, optional) give "{ id: string; n?: number | null }"; a
// command with no params gives Record<string, never>.
std::string arguments_typescript(const Commande& c) {
    if (c.params.empty()) return "Record<string, never>";
    std::string s = "{ ";
    for (const auto& p : c.params) {
        bool optionnel = false;
        std::string t = type_typescript(p, optionnel);
        // A declared ts type replaces the generated one, but optionality still comes from
        // type_typescript, so a null may still be appended.
        if (!p.ts.empty()) t = p.ts;
        // A missing optional argument reads as null, so null is accepted too.
        if (optionnel && t != "unknown" && !t.ends_with("| null")) t += " | null";
        // Compares addresses so that the separator goes before every parameter but the first.
        if (&p != &c.params.front()) s += "; ";
        s += p.nom + (optionnel ? "?: " : ": ") + t;
    }
    return s + " }";
}
}  // namespace

std::string module_typescript(const Registre& registre, std::string_view entete,
                              const std::function<bool(const Commande&)>& exclure) {
    std::string commandes, brutes;
    for (const auto& nom : registre.noms()) {
        // Cannot be null, since the name comes from noms() of the same registry.
        const Commande& c = *registre.trouver(nom);
        if (exclure && exclure(c)) continue;
        if (c.brut)
            brutes += "  " + nom + ": { resultat: " + std::string(c.retour) + " };\n";
        else
            commandes += "  " + nom + ": { args: " + arguments_typescript(c) +
                         "; resultat: " + std::string(c.retour) + " };\n";
    }
    std::string s(entete);
    s += "import type { Canal } from \"./index\";\n\n";
    s += "/** Commands called with a JSON argument object (`invoke`). */\n";
    s += "export interface Commandes {\n" + commandes + "}\n\n";
    s += "/** Commands called with a raw byte body and headers (`invokeBrut`). */\n";
    s += "export interface CommandesBrutes {\n" + brutes + "}\n";
    return s;
}

Echec echec_inattendu(std::string_view nom) {
    const std::string n(nom);
    return echec(n + " : erreur inattendue", n + ": unexpected error");
}

// catch (...) also takes exceptions not derived from std::exception, so a failing body becomes an
// error reply instead of unwinding into the dispatcher or a pool thread.
Reponse executer_protege(const Commande& c, const Args& a) {
    try {
        return c.executer(a);
    } catch (...) {
        return erreur(echec_inattendu(c.nom));
    }
}

std::optional<std::string> Repartiteur::verifier(const Appel& appel) const {
    const Commande* c = registre_.trouver(appel.nom);
    if (!c) return textes_.inconnue(appel.nom);
    if (!registre_.permise(appel.fenetre, appel.nom))
        return textes_.interdite(appel.nom, appel.fenetre);
    // Raw commands skip the argument checks, since their input is the body and headers, not the
    // JSON object.
    if (c->brut) return std::nullopt;
    for (const auto& p : c->params) {
        if (p.type == Type::canal) {
            // A channel parameter must be in appel.canaux even when it is marked optional.
            if (!appel.canaux.contains(p.nom)) return textes_.manquant(c->nom, p.nom);
            continue;
        }
        const json::value* v = chercher(appel.args, p.nom);
        const bool absent = v == nullptr || v->is_null();
        if (!type_accepte(v, p.type, p.optionnel)) {
            // A refused value that is missing or null is reported as missing; any other refused
            // value is reported as the wrong type.
            if (absent) return textes_.manquant(c->nom, p.nom);
            return textes_.type(c->nom, p.nom, p.type);
        }
        // The JSON reader keeps a lone surrogate escape (the Engine's text needs it), but a
        // command's text is stored or handed to the system: it must read back as UTF-8.
        if (!absent && v->is_string() && !kv::utf8_valide(v->get_string()))
            return textes_.texte_invalide ? textes_.texte_invalide(c->nom, p.nom)
                                          : textes_.type(c->nom, p.nom, p.type);
    }
    return std::nullopt;
}

void Repartiteur::appeler(Appel appel, std::function<void(Issue)> fin) {
    // A refusal reaches fin at once, on the calling thread, flagged refusee, and the command never
    // runs.
    if (auto refus = verifier(appel)) {
        fin(Issue{true, erreur(*refus)});
        return;
    }
    const Commande* c = registre_.trouver(appel.nom);
    // The call is moved into a shared_ptr so the closure owns the arguments, body and headers that
    // Args refers to by reference and pointer until the command returns.
    auto etat = std::make_shared<Appel>(std::move(appel));
    auto executer = [this, c, etat, fin = std::move(fin)]() mutable {
        Args a(etat->args, etat->fenetre, etat->canaux, fenetres_, &etat->corps, &etat->entetes);
        Reponse r = executer_protege(*c, a);
        if (c->fil == Fil::principal) {
            fin(Issue{false, std::move(r)});
        } else {
            // Holding the reply in a shared_ptr lets the posted closure carry it without copying
            // the Reponse whenever the std::function is copied.
            auto partage = std::make_shared<Reponse>(std::move(r));
            executeur_.sur_principal([fin = std::move(fin), partage]() mutable {
                fin(Issue{false, std::move(*partage)});
            });
        }
    };
    // A main-thread command runs inline, so fin is called before appeler returns; a pool command
    // returns at once and fin comes later through sur_principal.
    if (c->fil == Fil::principal) {
        executer();
    } else {
        executeur_.sur_pool(std::move(executer));
    }
}

}  // namespace cadre
