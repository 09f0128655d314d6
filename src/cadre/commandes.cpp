#include "cadre/commandes.hpp"

#include <exception>

namespace cadre {

namespace {
const json::value kNull = nullptr;
const json::array kTableauVide;

const json::value* chercher(const json::object& o, std::string_view cle) {
    auto it = o.find(cle);
    return it == o.end() ? nullptr : &it->value();
}

bool type_accepte(const json::value* v, Type t, bool optionnel) {
    const bool absent = v == nullptr || v->is_null();
    switch (t) {
        case Type::quelconque:
        case Type::canal: return true;
        case Type::texte_ou_null: return absent || v->is_string();
        default: break;
    }
    if (absent) return optionnel;
    switch (t) {
        case Type::texte: return v->is_string();
        case Type::booleen: return v->is_bool();
        case Type::nombre: return v->is_number();
        case Type::tableau: return v->is_array();
        case Type::objet: return v->is_object();
        default: return false;
    }
}
}  // namespace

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

std::optional<std::string> Args::entete(std::string_view nom) const {
    if (!entetes_) return std::nullopt;
    std::string bas(nom);
    for (auto& c : bas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = entetes_->find(bas);
    if (it == entetes_->end()) return std::nullopt;
    return it->second;
}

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
    return n;
}

Reponse executer_protege(const Commande& c, const Args& a) {
    try {
        return c.executer(a);
    } catch (const std::exception& e) {
        return erreur(e.what());
    } catch (...) {
        return erreur(c.nom + " : erreur inconnue");
    }
}

std::optional<std::string> Repartiteur::verifier(const Appel& appel) const {
    const Commande* c = registre_.trouver(appel.nom);
    if (!c) return textes_.inconnue(appel.nom);
    if (!permissions_(appel.fenetre, appel.nom)) return textes_.interdite(appel.nom, appel.fenetre);
    if (c->brut) return std::nullopt;
    for (const auto& p : c->params) {
        if (p.type == Type::canal) {
            if (!appel.canaux.contains(p.nom)) return textes_.manquant(c->nom, p.nom);
            continue;
        }
        const json::value* v = chercher(appel.args, p.nom);
        const bool absent = v == nullptr || v->is_null();
        if (!type_accepte(v, p.type, p.optionnel)) {
            if (absent) return textes_.manquant(c->nom, p.nom);
            return textes_.type(c->nom, p.nom, p.type);
        }
    }
    return std::nullopt;
}

void Repartiteur::appeler(Appel appel, std::function<void(Issue)> fin) {
    if (auto refus = verifier(appel)) {
        fin(Issue{true, erreur(*refus)});
        return;
    }
    const Commande* c = registre_.trouver(appel.nom);
    auto etat = std::make_shared<Appel>(std::move(appel));
    auto executer = [this, c, etat, fin = std::move(fin)]() mutable {
        Args a(etat->args, etat->fenetre, etat->canaux, fenetres_, &etat->corps, &etat->entetes);
        Reponse r = executer_protege(*c, a);
        if (c->fil == Fil::principal) {
            fin(Issue{false, std::move(r)});
        } else {
            auto partage = std::make_shared<Reponse>(std::move(r));
            executeur_.sur_principal([fin = std::move(fin), partage]() mutable {
                fin(Issue{false, std::move(*partage)});
            });
        }
    };
    if (c->fil == Fil::principal) {
        executer();
    } else {
        executeur_.sur_pool(std::move(executer));
    }
}

}  // namespace cadre
