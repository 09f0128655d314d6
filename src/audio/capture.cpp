#include "audio/capture.hpp"

#include <pthread.h>

#include <atomic>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio/accumulateur.hpp"
#include "audio/erreurs.hpp"
#include "audio/peripherique.hpp"

namespace kv::audio {

namespace {

using Horloge = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Stop signal shared by the command side and the capture thread. The thread ends at a stop
// message, or when the sending end is dropped.
struct Signal {
    std::mutex m;
    bool arret = false;
    bool abandon = false;
    Session* session = nullptr;  // woken so the thread sees the signal at once

    bool fini() {
        std::lock_guard l(m);
        return arret || abandon;
    }
    void poser(bool Signal::*drapeau) {
        std::lock_guard l(m);
        this->*drapeau = true;
        if (session) session->reveiller();
    }
};

class EmetteurArret {
  public:
    explicit EmetteurArret(std::shared_ptr<Signal> s) : s_(std::move(s)) {}
    ~EmetteurArret() { s_->poser(&Signal::abandon); }
    EmetteurArret(const EmetteurArret&) = delete;
    EmetteurArret& operator=(const EmetteurArret&) = delete;
    void envoyer() { s_->poser(&Signal::arret); }

  private:
    std::shared_ptr<Signal> s_;
};

struct EtatCapture {
    std::unique_ptr<EmetteurArret> arret;
    std::shared_ptr<std::atomic<bool>> en_cours;
};

std::mutex g_etat_verrou;  // held only to read, store or take the state
std::optional<EtatCapture> g_etat;
// Serializes start and stop, so two starts at once cannot leave a capture nobody can stop.
std::mutex g_commandes;

// Latest error of either stream, sent once at the next tick.
struct EmplacementErreur {
    std::mutex m;
    std::optional<std::string> texte;
    void poser(std::string t) {
        std::lock_guard l(m);
        texte = std::move(t);
    }
    std::optional<std::string> prendre() {
        std::lock_guard l(m);
        auto t = std::move(texte);
        texte.reset();
        return t;
    }
};

// The page's channel. Once the page is gone the capture ends.
struct Sortie {
    std::shared_ptr<cadre::Canal> canal;
    std::atomic<bool> perdue{false};
    void envoyer(std::span<const std::uint8_t> p) {
        if (!canal->envoyer(p)) perdue = true;
    }
};

// One source: its accumulator, its stream, and what measurements need.
struct Source {
    std::shared_ptr<Accumulateur> acc;
    std::unique_ptr<Flux> flux;
    Horloge::time_point bloc{};  // when the current device block arrived
};

Rappels rappels(const std::shared_ptr<Source>& src, const Configuration& c,
                const std::shared_ptr<Sortie>& sortie,
                const std::shared_ptr<EmplacementErreur>& erreurs, const OptionsCapture& options) {
    std::weak_ptr<Source> faible = src;
    const Format format = *c.format;
    const std::uint32_t canaux = c.canaux;
    auto mesure = options.mesure;
    Rappels r;
    r.donnees = [faible, format, canaux, sortie, mesure](const void* d, std::size_t n) {
        auto s = faible.lock();
        if (!s) return;
        Accumulateur& a = *s->acc;
        std::lock_guard l(a.verrou);
        alimenter(a, d, n, format, canaux);
        if (!mesure) {
            paquetiser(a, false, [&](std::span<const std::uint8_t> p) { sortie->envoyer(p); });
            return;
        }
        const auto arrivee = Horloge::now();
        const auto age = s->flux ? s->flux->age().value_or(0us) : 0us;
        paquetiser(a, false, [&](std::span<const std::uint8_t> p) {
            sortie->envoyer(p);
            // What is still buffered was captured after this packet's last sample.
            const auto apres = std::chrono::microseconds(a.tampon.size() * 1000000 / kTaux);
            mesure(a.canal,
                   std::chrono::duration_cast<std::chrono::microseconds>(Horloge::now() - arrivee) +
                       age + apres);
        });
    };
    r.erreur = [erreurs](std::string t) { erreurs->poser(std::move(t)); };
    r.mesurer_age = static_cast<bool>(mesure);
    return r;
}

void vider(Source& s, Sortie& sortie) {
    std::lock_guard l(s.acc->verrou);
    paquetiser(*s.acc, true, [&](std::span<const std::uint8_t> p) { sortie.envoyer(p); });
}

void fil_capture(int canaux, std::shared_ptr<Sortie> sortie, std::shared_ptr<Signal> signal,
                 std::shared_ptr<std::atomic<bool>> en_cours,
                 std::shared_ptr<std::promise<std::string>> reponse, OptionsCapture options) {
    pthread_setname_np(pthread_self(), "kestrava-audio");
    bool repondu = false;
    auto rapporter = [&](std::string texte) {
        if (!repondu) reponse->set_value(std::move(texte));
        repondu = true;
    };
    try {
        auto erreurs = std::make_shared<EmplacementErreur>();
        auto rs = ouvrir_session(5s);
        if (auto* e = std::get_if<Echec>(&rs)) {
            rapporter(classer_erreur(e->texte));
            en_cours->store(false);
            return;
        }
        std::unique_ptr<Session> session = std::move(std::get<std::unique_ptr<Session>>(rs));
        {
            std::lock_guard l(signal->m);
            signal->session = session.get();
        }
        struct Detacher {
            Signal& s;
            ~Detacher() {
                std::lock_guard l(s.m);
                s.session = nullptr;
            }
        } detacher{*signal};

        auto micro = std::make_shared<Source>();
        auto ordinateur = std::make_shared<Source>();
        // Streams go before the session; the flag goes last.
        struct Fin {
            std::shared_ptr<Source> a, b;
            std::atomic<bool>& en_cours;
            ~Fin() {
                a->flux.reset();
                b->flux.reset();
                en_cours.store(false);
            }
        } fin{micro, ordinateur, *en_cours};

        auto echec = [&](std::string texte) { rapporter(std::move(texte)); };

        auto rm = session->micro();
        if (auto* e = std::get_if<Echec>(&rm)) return echec(classer_erreur(e->texte));
        auto appareil_micro = std::get<std::optional<Appareil>>(rm);
        if (!appareil_micro) return echec(erreur_micro_absent());
        auto rc = session->configuration(*appareil_micro, false);
        if (auto* e = std::get_if<Echec>(&rc)) return echec(classer_erreur(e->texte));
        const auto config_micro = std::get<Configuration>(rc);
        if (!config_micro.format) return echec(erreur_format(config_micro.nom_format));
        micro->acc = std::make_shared<Accumulateur>(kCanalMicro, config_micro.taux / double(kTaux));
        auto rf = session->flux(*appareil_micro, false, config_micro,
                                rappels(micro, config_micro, sortie, erreurs, options));
        if (auto* e = std::get_if<Echec>(&rf)) return echec(classer_erreur(e->texte));
        micro->flux = std::move(std::get<std::unique_ptr<Flux>>(rf));

        ordinateur->acc = std::make_shared<Accumulateur>(kCanalOrdinateur, 1.0);
        if (canaux >= 2) {
            auto rs2 = session->sortie();
            if (auto* e = std::get_if<Echec>(&rs2)) return echec(erreur_sortie_capte(e->texte));
            auto appareil_sortie = std::get<std::optional<Appareil>>(rs2);
            if (!appareil_sortie) return echec(erreur_sortie_absente());
            auto rc2 = session->configuration(*appareil_sortie, true);
            if (auto* e = std::get_if<Echec>(&rc2)) return echec(erreur_sortie_capte(e->texte));
            const auto config_sortie = std::get<Configuration>(rc2);
            if (!config_sortie.format)
                return echec(erreur_sortie_construite(erreur_format(config_sortie.nom_format)));
            ordinateur->acc = std::make_shared<Accumulateur>(kCanalOrdinateur,
                                                             config_sortie.taux / double(kTaux));
            auto rf2 = session->flux(*appareil_sortie, true, config_sortie,
                                     rappels(ordinateur, config_sortie, sortie, erreurs, options));
            if (auto* e = std::get_if<Echec>(&rf2))
                return echec(erreur_sortie_construite(classer_erreur(e->texte)));
            ordinateur->flux = std::move(std::get<std::unique_ptr<Flux>>(rf2));
        }

        if (auto e = micro->flux->demarrer()) return echec(classer_erreur(e->texte));
        if (ordinateur->flux)
            if (auto e = ordinateur->flux->demarrer()) return echec(erreur_sortie_capte(e->texte));

        rapporter({});
        const auto debut = Horloge::now();
        auto envoi = [&](std::span<const std::uint8_t> p) { sortie->envoyer(p); };
        while (!signal->fini()) {
            const auto tic = Horloge::now() + 100ms;
            while (!signal->fini()) {
                const auto reste =
                    std::chrono::ceil<std::chrono::milliseconds>(tic - Horloge::now());
                if (reste <= 0ms) break;
                session->servir(reste);
            }
            if (signal->fini()) break;
            if (canaux >= 2) {
                std::lock_guard l(ordinateur->acc->verrou);
                completer_silence(*ordinateur->acc,
                                  std::chrono::duration<double>(Horloge::now() - debut).count(),
                                  envoi);
            }
            if (auto t = erreurs->prendre()) sortie->envoyer(paquet_erreur(*t));
            if (sortie->perdue) break;
        }
        vider(*micro, *sortie);
        vider(*ordinateur, *sortie);
    } catch (const std::exception& e) {
        rapporter(erreur_demarrage(e.what()));
        en_cours->store(false);
    }
}

}  // namespace

std::optional<std::string> demarrer(int canaux, std::shared_ptr<cadre::Canal> canal,
                                    OptionsCapture options) {
    std::lock_guard commandes(g_commandes);
    // Stop the running capture the same way audio_arreter does.
    {
        std::optional<EtatCapture> ancien;
        {
            std::lock_guard l(g_etat_verrou);
            ancien.swap(g_etat);
        }
        if (ancien) {
            ancien->arret->envoyer();
            for (int i = 0; i < 20 && ancien->en_cours->load(); ++i)
                std::this_thread::sleep_for(50ms);
        }
    }

    auto signal = std::make_shared<Signal>();
    auto arret = std::make_unique<EmetteurArret>(signal);
    auto en_cours = std::make_shared<std::atomic<bool>>(true);
    auto reponse = std::make_shared<std::promise<std::string>>();
    auto futur = reponse->get_future();
    auto sortie = std::make_shared<Sortie>();
    sortie->canal = std::move(canal);
    const auto debut = Horloge::now();
    try {
        std::thread(fil_capture, canaux, sortie, signal, en_cours, reponse, std::move(options))
            .detach();
    } catch (const std::system_error& e) {
        return erreur_demarrage(e.what());
    }
    reponse.reset();  // the thread alone holds the promise: its end without an answer breaks it
    if (futur.wait_until(debut + 10s) != std::future_status::ready) return erreur_delai();
    std::string r;
    try {
        r = futur.get();
    } catch (const std::future_error&) {
        return erreur_delai();
    }
    if (!r.empty()) return r;
    std::lock_guard l(g_etat_verrou);
    g_etat = EtatCapture{std::move(arret), std::move(en_cours)};
    return std::nullopt;
}

void arreter() {
    std::lock_guard commandes(g_commandes);
    std::optional<EtatCapture> e;
    {
        std::lock_guard l(g_etat_verrou);
        e.swap(g_etat);
    }
    if (!e) return;
    e->arret->envoyer();
    for (int i = 0; i < 20 && e->en_cours->load(); ++i) std::this_thread::sleep_for(50ms);
}

bool capture_en_cours() {
    std::lock_guard l(g_etat_verrou);
    return g_etat && g_etat->en_cours->load();
}

namespace {
std::optional<std::string> nom_ou_rien(const Resultat<std::optional<Appareil>>& r) {
    auto* a = std::get_if<std::optional<Appareil>>(&r);
    if (!a || !*a || (*a)->nom.empty()) return std::nullopt;
    return (*a)->nom;
}
}  // namespace

Noms peripheriques() {
    Noms n;
    auto rs = ouvrir_session(1s);
    auto* s = std::get_if<std::unique_ptr<Session>>(&rs);
    if (!s) return n;
    n.micro = nom_ou_rien((*s)->micro());
    n.sortie = nom_ou_rien((*s)->sortie());
    return n;
}

Essai essai_micro() {
    Essai r;
    auto rs = ouvrir_session(2s);
    auto* ps = std::get_if<std::unique_ptr<Session>>(&rs);
    if (!ps) return r;
    Session& s = **ps;
    r.sortie = nom_ou_rien(s.sortie());
    auto rm = s.micro();
    auto* pm = std::get_if<std::optional<Appareil>>(&rm);
    if (!pm || !*pm) return r;
    const Appareil micro = **pm;
    r.micro = micro.nom.empty() ? std::string("Micro") : micro.nom;
    // A running capture proves the microphone is allowed; never open it twice.
    if (capture_en_cours()) return r;

    auto refus = [](const std::string& texte) {
        return classer_erreur(texte).starts_with("micro_refuse|");
    };
    auto rc = s.configuration(micro, false);
    if (std::holds_alternative<Echec>(rc)) {
        r.micro_bloque = true;
        return r;
    }
    const auto config = std::get<Configuration>(rc);
    if (!config.format) return r;
    auto erreurs = std::make_shared<EmplacementErreur>();
    Rappels rappels;
    rappels.donnees = [](const void*, std::size_t) {};
    rappels.erreur = [erreurs](std::string t) { erreurs->poser(std::move(t)); };
    auto rf = s.flux(micro, false, config, std::move(rappels));
    if (auto* e = std::get_if<Echec>(&rf)) {
        r.micro_bloque = refus(e->texte);
        return r;
    }
    auto flux = std::move(std::get<std::unique_ptr<Flux>>(rf));
    if (auto e = flux->demarrer()) {
        r.micro_bloque = refus(e->texte);
        return r;
    }
    const auto fin = Horloge::now() + 250ms;
    while (Horloge::now() < fin)
        s.servir(std::chrono::ceil<std::chrono::milliseconds>(fin - Horloge::now()));
    flux.reset();
    if (auto t = erreurs->prendre()) r.micro_bloque = refus(*t);
    return r;
}

}  // namespace kv::audio
