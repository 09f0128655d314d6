#include "moteur/services/tutoiement.hpp"

#include <algorithm>
#include <map>
#include <cmath>
#include <optional>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::registre {

namespace {

using exact::membre;

constexpr std::string_view kLettres = "a-zàâäçéèêëîïôöùûüÿœæñ";

const exact::Regex& re(std::string_view motif) {
    // A handful of patterns, compiled once each.
    static std::map<std::string, exact::Regex, std::less<>> cache;
    auto it = cache.find(motif);
    if (it == cache.end()) it = cache.emplace(std::string(motif), exact::Regex(motif, "g")).first;
    return it->second;
}

const std::set<std::string, std::less<>> kRemplissage = {"bon", "alors", "mais", "et",  "ok",    "oui",
                                                         "non", "ben",   "bah",  "eh",  "euh",   "enfin",
                                                         "donc", "bref", "hum",  "ah",  "oh",    "okay"};
const std::set<std::string, std::less<>> kOuvertureTu = {"écoute", "regarde", "attends", "imagine", "avoue",
                                                         "figure-toi"};
const std::set<std::string, std::less<>> kOuvertureVous = {"écoutez", "regardez", "attendez", "imaginez", "voyez",
                                                           "dites",   "excusez",  "avouez",   "figurez-vous"};
const std::set<std::string, std::less<>> kComposesNeutres = {"rendez-vous", "garde-à-vous", "sauve-qui-peut",
                                                             "va-et-vient"};
const std::set<std::string, std::less<>> kPronomsObjets = {"moi", "nous", "toi", "le",  "la",
                                                           "les", "lui",  "leur", "en", "y"};
const std::set<std::string, std::less<>> kImperatifsFamiliers = {
    "dis",     "fais",    "va",      "montre",  "envoie",   "rappelle", "laisse",  "explique", "donne",
    "écoute",  "regarde", "préviens", "appelle", "écris",   "prends",   "viens",   "garde",    "note",
    "essaie",  "confirme", "transmets", "passe", "dis-moi", "tiens",    "attends", "excuse",   "imagine",
    "redis",   "raconte", "sois",    "mets",    "demande",  "vois",     "fixe",    "bloque",   "avoue",
    "réponds", "signe",   "partage"};
const std::set<std::string, std::less<>> kNomTon = {"le", "un", "du", "ce", "au", "quel", "même", "bon",
                                                    "mauvais", "son", "mon", "grand"};
const std::set<std::string, std::less<>> kMarquesTu = {"tu", "te", "toi", "ta", "tes"};
const std::set<std::string, std::less<>> kMarquesVous = {"vous", "votre", "vos", "vôtre", "vôtres"};
const std::set<std::string, std::less<>> kVousPluriel = {"tous", "toutes", "deux", "trois", "autres"};
const std::set<std::string, std::less<>> kMotsFrancais = {
    "je",   "j'ai", "c'est", "pas",  "ça",   "oui",  "nous",  "vous",   "avec",  "pour",  "dans", "est",
    "et",   "le",   "la",    "les",  "un",   "une",  "des",   "que",    "qui",   "mais",  "on",   "il",
    "elle", "ce",   "sur",   "tu",   "moi",  "toi",  "très",  "aussi",  "alors", "merci", "bonjour", "d'accord",
    "du",   "au",   "votre", "notre", "ton", "mon"};

struct Phrase {
    bool tu = false, vous = false;
    std::optional<std::string> explicite;
};

// Lower case, plain apostrophes and spaces, reported speech between quotes removed.
std::string preparer(std::string_view brut) {
    std::string s = exact::minuscules(brut);
    s = exact::apostrophes_droites(s);
    s = re("[`\\u00a0\\u202f]").remplacer(s, [](const exact::Correspondance& c) {
        return c.texte == u"`" ? std::string("'") : std::string(" ");
    });
    s = re("«[^»]*»|\"[^\"]*\"|“[^”]*”").remplacer(s, " ");
    return s;
}

std::vector<std::string> mots_phrase(std::string_view s) {
    std::vector<std::string> r;
    static const exact::Regex mot(std::string("[") + std::string(kLettres) + "'\\-]+", "g");
    for (auto& c : mot.toutes(s)) {
        std::string w = c.utf8();
        while (!w.empty() && (w.front() == '\'' || w.front() == '-')) w.erase(0, 1);
        while (!w.empty() && (w.back() == '\'' || w.back() == '-')) w.pop_back();
        if (!w.empty()) r.push_back(std::move(w));
    }
    return r;
}

std::vector<std::string> parties(const std::string& w) {
    std::vector<std::string> r;
    std::size_t p = 0;
    while (true) {
        auto q = w.find('-', p);
        r.push_back(w.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) break;
        p = q + 1;
    }
    return r;
}

Phrase analyser(std::string_view brute, bool multi) {
    Phrase ph;
    std::string s = preparer(brute);
    // 1. Explicit requests.
    static const exact::Regex negation("(?:^|[^" + std::string(kLettres) + "])(?:(?:ne|pas|jamais|plutôt pas)(?![" +
                                       std::string(kLettres) + "])|n')");
    static const exact::Regex arret_vous("(?:arr[eê]t(?:er|e|ons|ez)|fini)\\s+(?:de\\s+|d')?(?:(?:nous|vous|me|te|se|s')\\s*)?vouvoy");
    bool nie = negation.teste(s);
    if (arret_vous.teste(s))
        ph.explicite = "tu";
    else if ((s.find("tutoi") != std::string::npos || s.find("tutoy") != std::string::npos) && !nie)
        ph.explicite = "tu";
    else if ((s.find("vouvoi") != std::string::npos || s.find("vouvoy") != std::string::npos) && !nie)
        ph.explicite = "vous";
    // 2. Reported speech: only what comes before the reporting phrase counts.
    static const exact::Regex rapporte(
        "(?:m'|(?:^|[^" + std::string(kLettres) +
        "])(?:me|lui|leur|nous|il|elle|on)\\s+)(?:(?:a|as|ont|avait|avaient|aurait|va|vont)\\s+)?(?:dit|dits|dite|demand[ée]e?s?|r[ée]pondue?s?|lanc[ée]e?s?|sortie?s?|[ée]crite?s?)(?![" +
        std::string(kLettres) + "])");
    if (auto c = rapporte.chercher(s)) s = exact::depuis_utf16(exact::vers_utf16(s).substr(0, c->index));
    // 3. Words.
    auto mots = mots_phrase(s);
    if (multi && std::none_of(mots.begin(), mots.end(), [](const std::string& w) { return kMotsFrancais.count(w); }))
        return Phrase{};
    // 4. Opening imperative.
    std::size_t i = 0;
    while (i < mots.size() && kRemplissage.count(mots[i])) ++i;
    if (i < mots.size()) {
        const std::string& w = mots[i];
        if (kOuvertureTu.count(w)) ph.tu = true;
        if (w == "dis" && (i + 1 == mots.size() || mots[i + 1] == "moi" || mots[i + 1] == "donc" || mots[i + 1] == "voir"))
            ph.tu = true;
        if (kOuvertureVous.count(w)) ph.vous = true;
    }
    // 5. Each word.
    for (std::size_t k = 0; k < mots.size(); ++k) {
        const std::string& w = mots[k];
        if (w.find('-') != std::string::npos) {
            if (kComposesNeutres.count(w)) continue;
            auto p = parties(w);
            for (auto& x : p) {
                if (x == "tu" || x == "toi") ph.tu = true;
                if (x == "vous") ph.vous = true;
            }
            if (p.size() >= 2) {
                const std::string& verbe = p[0];
                bool objet = std::any_of(p.begin() + 1, p.end(), [](const std::string& x) { return kPronomsObjets.count(x); });
                if (objet) {
                    if (verbe.size() > 2 && verbe.ends_with("ez")) ph.vous = true;
                    if (verbe == "dites" || verbe == "faites") ph.vous = true;
                    if (kImperatifsFamiliers.count(verbe)) ph.tu = true;
                }
            }
            continue;
        }
        if (w.size() > 2 && w.starts_with("t'")) {
            ph.tu = true;
            continue;
        }
        if (w == "ton") {
            if (k == 0 || !kNomTon.count(mots[k - 1])) ph.tu = true;
            continue;
        }
        if (w == "tu" && k > 0 && (mots[k - 1] == "s'est" || mots[k - 1] == "s'était")) continue;
        if (kMarquesTu.count(w)) ph.tu = true;
        if (kMarquesVous.count(w)) {
            if (w == "vous" && k + 1 < mots.size() && kVousPluriel.count(mots[k + 1])) continue;
            ph.vous = true;
        }
    }
    return ph;
}

struct Marque {
    double tMs;
    bool commercial;
    Phrase p;
};

double arrondi2(double x) { return exact::arrondi(borne(x, 0, 1) * 100) / 100; }

struct Bilan {
    std::string registre = "inconnu";
    double confiance = 0;
    int tu = 0, vous = 0;
    std::optional<double> depuis;
    json::object json() const {
        return json::object{{"registre", registre},
                            {"confiance", arrondi2(confiance)},
                            {"tu", tu},
                            {"vous", vous},
                            {"depuisMs", depuis ? json::value(*depuis) : json::value(nullptr)}};
    }
};

Bilan bilan(const std::vector<Marque>& marques, bool commercial) {
    Bilan b;
    int apres = 0;  // "vous" sentences from the first "tu" on
    for (const auto& x : marques) {
        if (x.commercial != commercial) continue;
        if (x.p.tu) {
            if (!b.depuis) b.depuis = x.tMs;
            ++b.tu;
        } else if (x.p.vous) {
            ++b.vous;
            if (b.depuis) ++apres;
        }
    }
    if (b.tu >= 2 && 2 * b.tu >= apres) {
        b.registre = "tu";
        b.confiance = (b.tu >= 4 ? 0.92 : b.tu == 3 ? 0.85 : 0.75) - (apres > b.tu ? 0.1 : 0);
    } else if (b.vous >= 1) {
        b.registre = "vous";
        b.confiance = (b.vous >= 4 ? 0.9 : b.vous == 3 ? 0.82 : b.vous == 2 ? 0.72 : 0.5) - (b.tu == 1 ? 0.1 : 0);
        b.depuis.reset();
    } else if (b.tu == 1) {
        b.registre = "tu";
        b.confiance = 0.4;
    } else {
        b.depuis.reset();
    }
    b.confiance = arrondi2(b.confiance);
    return b;
}

std::string txt(Moteur& m, std::string_view cle) { return T(m, std::string("registre.") + std::string(cle)); }

}  // namespace

json::object detecter(Moteur& m, const json::value& transcript, std::string_view langue) {
    json::object r;
    auto fin = [&](std::string reg, double conf, std::string_view raison, std::optional<double> depuis,
                   const Bilan& c, const Bilan& p, const std::optional<std::string>& expl) {
        r["registre"] = reg;
        r["confiance"] = arrondi2(conf);
        r["commercial"] = c.json();
        r["prospect"] = p.json();
        r["explicite"] = expl ? json::value(*expl) : json::value(nullptr);
        r["depuisMs"] = depuis ? json::value(*depuis) : json::value(nullptr);
        r["raison"] = txt(m, raison);
        return r;
    };
    if (langue == "en") {
        fin("inconnu", 0, "raisons.anglais", std::nullopt, Bilan{}, Bilan{}, std::nullopt);
        r["sansObjet"] = true;
        return r;
    }
    std::vector<Marque> marques;
    std::vector<std::pair<double, const json::value*>> segs;
    for (const auto& s : exact::liste(transcript))
        if (!exact::rogner(exact::texte_si_vrai(membre(s, "texte"))).empty())
            segs.emplace_back(exact::en_nombre(membre(s, "debutMs")), &s);
    if (segs.empty()) return fin("inconnu", 0, "raisons.vide", std::nullopt, Bilan{}, Bilan{}, std::nullopt);
    std::stable_sort(segs.begin(), segs.end(), [](auto& a, auto& b) {
        double x = std::isnan(a.first) ? 0 : a.first, y = std::isnan(b.first) ? 0 : b.first;
        return x < y;
    });
    bool multi = langue == "multi";
    static const exact::Regex coupure("[.!?…;\\n\\r]+", "g");
    for (auto& [t, s] : segs) {
        bool commercial = exact::texte(membre(*s, "locuteur")) == "vous";
        for (const auto& ph : coupure.decouper(exact::texte_si_vrai(membre(*s, "texte")))) {
            if (exact::rogner(ph).empty()) continue;
            Phrase p = analyser(ph, multi);
            if (p.tu || p.vous || p.explicite) marques.push_back({std::isfinite(t) ? t : 0, commercial, p});
        }
    }
    Bilan c = bilan(marques, true), p = bilan(marques, false);
    // The last explicit request heard.
    const Marque* expl = nullptr;
    for (const auto& x : marques)
        if (x.p.explicite) expl = &x;
    std::optional<std::string> explicite = expl ? expl->p.explicite : std::nullopt;
    if (expl && *expl->p.explicite == "vous")
        return fin("vous", 0.85, "raisons.vous_demande", std::nullopt, c, p, explicite);
    if (expl) {
        int vous_apres = 0, tu_apres = 0;
        bool apres = false;
        for (const auto& x : marques) {
            if (&x == expl) {
                apres = true;
                continue;
            }
            if (!apres || !x.commercial) continue;
            if (x.p.tu) ++tu_apres;
            else if (x.p.vous) ++vous_apres;
        }
        if (!(vous_apres >= 3 && tu_apres == 0))
            return fin("tu", std::max(0.85, c.registre == "tu" ? c.confiance : 0), "raisons.tu_propose", expl->tMs, c,
                       p, explicite);
    }
    if (c.registre == "tu" && c.confiance >= kSeuil)
        return fin("tu", c.confiance, "raisons.commercial_tu", c.depuis, c, p, explicite);
    if (c.registre == "vous" && c.vous >= 2)
        return fin("vous", c.confiance, p.registre == "tu" ? "raisons.prospect_tu_commercial_vous" : "raisons.commercial_vous",
                   std::nullopt, c, p, explicite);
    if (p.registre == "tu" && p.confiance >= kSeuil)
        return fin("tu", 0.9 * p.confiance, "raisons.prospect_tu", p.depuis, c, p, explicite);
    if (c.registre == "vous") return fin("vous", c.confiance, "raisons.commercial_vous", std::nullopt, c, p, explicite);
    if (p.registre == "vous")
        return fin("vous", 0.8 * p.confiance, "raisons.prospect_vous", std::nullopt, c, p, explicite);
    if (c.registre == "tu") return fin("tu", c.confiance, "raisons.un_tu_commercial", c.depuis, c, p, explicite);
    if (p.registre == "tu") return fin("tu", 0.9 * p.confiance, "raisons.un_tu_prospect", p.depuis, c, p, explicite);
    return fin("inconnu", 0, "raisons.aucune", std::nullopt, c, p, explicite);
}

bool sure(const json::value& d) {
    std::string_view r = exact::texte(membre(d, "registre"));
    return (r == "tu" || r == "vous") && exact::en_nombre(membre(d, "confiance")) >= kSeuil;
}

json::object effectif(const json::value& o) {
    if (exact::texte(membre(o, "langue")) == "en")
        return json::object{{"valeur", nullptr}, {"source", "sans_objet"}, {"confiance", 0}, {"sansObjet", true}};
    auto valide = [](const json::value& v) {
        std::string_view s = exact::texte(v);
        return s == "tu" || s == "vous";
    };
    const auto& memoire = membre(o, "memoire");
    const json::value& force = valide(membre(o, "force")) ? membre(o, "force") : membre(memoire, "force");
    if (valide(force)) return json::object{{"valeur", force}, {"source", "force"}, {"confiance", 1}};
    const auto& d = membre(o, "detection");
    if (sure(d))
        return json::object{{"valeur", membre(d, "registre")}, {"source", "appel"},
                            {"confiance", arrondi2(exact::en_nombre(membre(d, "confiance")))}};
    if (valide(membre(memoire, "valeur"))) {
        double c = exact::en_nombre(membre(memoire, "confiance"));
        return json::object{{"valeur", membre(memoire, "valeur")}, {"source", "contact"},
                            {"confiance", std::isfinite(c) && c > 0 ? arrondi2(c) : kSeuil}};
    }
    json::value defaut = valide(membre(o, "defaut")) ? membre(o, "defaut") : json::value("vous");
    return json::object{{"valeur", defaut}, {"source", "defaut"}, {"confiance", 0}};
}

json::object libelle(Moteur& m, const json::value& e) {
    std::string source(exact::texte(membre(e, "source")));
    std::string valeur(exact::texte(membre(e, "valeur")));
    json::object r;
    std::string base = "indicateur." + (valeur == "tu" ? std::string("tu.") : std::string("vous."));
    if (source == "sans_objet" || exact::vrai(membre(e, "sansObjet"))) {
        r["libelle"] = "";
        r["detail"] = txt(m, "indicateur.anglais");
    } else if (source == "force") {
        r["libelle"] = txt(m, base + "libelle");
        r["detail"] = txt(m, "indicateur.force");
    } else if (source == "appel") {
        r["libelle"] = txt(m, base + "detecte");
        r["detail"] = txt(m, base + "appel");
    } else if (source == "contact") {
        r["libelle"] = txt(m, base + "detecte");
        r["detail"] = txt(m, base + "contact");
    } else {
        r["libelle"] = txt(m, base + "libelle");
        r["detail"] = txt(m, base + "defaut");
    }
    r["choix"] = source == "force" ? valeur : "auto";
    return r;
}

json::value fusionner(const json::value& memoire, const json::value& d, const json::value& o) {
    if (!sure(d)) return nullptr;
    std::string det(exact::texte(membre(d, "registre")));
    std::string avant(exact::texte(membre(memoire, "valeur")));
    double conf = exact::en_nombre(membre(d, "confiance"));
    if (det == avant) return nullptr;
    if (avant == "tu" && det == "vous" && conf < kSeuilRetourVous) return nullptr;
    json::object r = memoire.is_object() ? copie(memoire).get_object() : json::object();
    r["valeur"] = det;
    r["confiance"] = arrondi2(conf);
    r["le"] = exact::texte_si_vrai(membre(o, "date"));
    r["appelId"] = exact::texte_si_vrai(membre(o, "appelId"));
    return r;
}

json::value choisir(const json::value& memoire, std::string_view choix) {
    json::object r = memoire.is_object() ? copie(memoire).get_object() : json::object();
    if (choix == "tu" || choix == "vous")
        r["force"] = choix;
    else
        r.erase("force");
    std::string_view v = exact::texte(membre(r, "valeur")), f = exact::texte(membre(r, "force"));
    bool valeur = v == "tu" || v == "vous", force = f == "tu" || f == "vous";
    if (!valeur && !force) return nullptr;
    return r;
}

json::value apres_appel(Moteur& m, std::string_view appel_id) {
    const json::value* appel = m.store().get("appels", appel_id);
    if (!appel) throw Erreur(m.message("appel_introuvable"));
    std::string contact_id = exact::texte_si_vrai(membre(*appel, "contactId"));
    const json::value* contact = contact_id.empty() ? nullptr : m.store().get("contacts", contact_id);
    if (!contact) return nullptr;
    std::string langue = exact::texte_si_vrai(membre(*appel, "langue"));
    if (langue.empty()) langue = exact::texte_si_vrai(membre(m.store().reglages(), "langue"));
    json::value d = detecter(m, membre(*appel, "transcript"), langue);
    return fusionner(membre(*contact, "registre"), d,
                     json::object{{"date", exact::texte_si_vrai(membre(*appel, "debut"))}, {"appelId", appel_id}});
}

json::object infos(Moteur& m) {
    json::array choix;
    for (auto id : {"tu", "vous", "auto"})
        choix.push_back(json::object{{"id", id}, {"label", txt(m, std::string("choix.") + id)}});
    return json::object{{"registres", json::array{"tu", "vous"}}, {"seuil", kSeuil}, {"choix", std::move(choix)}};
}

std::string consigne(Moteur& m, const json::value& e, std::string_view cible, bool avec_transcript,
                     std::string_view langue_appel) {
    std::string valeur(exact::texte(membre(e, "valeur")));
    if (valeur != "tu" && valeur != "vous") return {};
    std::string source(exact::texte(membre(e, "source")));
    std::string origine = txt(m, "consigne.origine." + (source.empty() ? std::string("defaut") : source));
    std::string cib = cible.empty() ? txt(m, "consigne.cible_defaut") : std::string(cible);
    std::string r = remplir(txt(m, valeur == "tu" ? "consigne.tu" : "consigne.vous"),
                            {{"origine", origine}, {"cible", cib}});
    if (valeur == "vous" && source == "defaut" && avec_transcript) r += " " + txt(m, "consigne.passer_au_tu");
    r += " " + txt(m, "consigne.fin");
    if (langue_appel == "multi") r += " " + txt(m, "consigne.multi");
    return r;
}

json::object pour_requete(Moteur& m, const json::value& payload, const json::value& contexte) {
    std::string langue(exact::texte_si_vrai(membre(contexte, "langue")));
    const auto& donne = membre(payload, "registre");
    std::string_view r = exact::texte(membre(donne, "registre"));
    json::value detection;
    if (r == "tu" || r == "vous" || r == "inconnu")
        detection = donne;
    else if (!exact::liste(membre(payload, "transcript")).empty())
        detection = detecter(m, membre(payload, "transcript"), langue);
    json::object o;
    o["force"] = membre(donne, "force");
    o["detection"] = detection;
    o["memoire"] = membre(membre(contexte, "contact"), "registre");
    o["langue"] = langue;
    o["defaut"] = membre(contexte, "registreDefaut");
    return effectif(o);
}

}  // namespace kv::moteur::registre

namespace kv::moteur {
namespace {
Resultat op_infos(Moteur& m, Arguments) { return Resultat::donnees(registre::infos(m)); }
Resultat op_detecter(Moteur& m, Arguments a) {
    return Resultat::donnees(registre::detecter(m, arg_json(a, 0), arg_texte(a, 1)));
}
Resultat op_effectif(Moteur&, Arguments a) { return Resultat::donnees(registre::effectif(arg_json(a, 0))); }
Resultat op_libelle(Moteur& m, Arguments a) { return Resultat::donnees(registre::libelle(m, arg_json(a, 0))); }
Resultat op_fusionner(Moteur&, Arguments a) {
    return Resultat::donnees(registre::fusionner(arg_json(a, 0), arg_json(a, 1), arg_json(a, 2)));
}
Resultat op_choisir(Moteur&, Arguments a) { return Resultat::donnees(registre::choisir(arg_json(a, 0), arg_texte(a, 1))); }
Resultat op_apres_appel(Moteur& m, Arguments a) { return Resultat::donnees(registre::apres_appel(m, arg_texte(a, 0))); }

const Operation kOperations[] = {
    {"registreInfos", op_infos},          {"detecterRegistre", op_detecter}, {"registreEffectif", op_effectif},
    {"libelleRegistre", op_libelle},      {"fusionnerRegistre", op_fusionner}, {"choisirRegistre", op_choisir},
    {"registreApresAppel", op_apres_appel},
};
}  // namespace
std::span<const Operation> operations_registre() { return kOperations; }
}  // namespace kv::moteur
