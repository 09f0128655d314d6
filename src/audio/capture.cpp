/*
 * Runs a single live capture on a detached thread and keeps the handles needed to stop it.
 * demarrer first stops any previous capture, then starts fil_capture and waits up to 10 s on a
 * promise. The thread answers that promise once both streams run, or with the first failure. The
 * thread opens a device session, builds one Source per channel whose stream callbacks feed and
 * packetize its accumulator, then loops in 100 ms ticks until a stop signal or a lost channel,
 * flushing both buffers at the end. g_commandes serializes demarrer and arreter; g_etat_verrou
 * only guards the stored state that capture_en_cours reads.
 */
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

    // Polled by the tick loop after each return from servir.
    bool fini() {
        std::lock_guard l(m);
        return arret || abandon;
    }
    // A member pointer lets one method set either flag. The wake happens under `m`, and Detacher
    // clears `session` under the same lock, so a session being destroyed is never woken.
    void poser(bool Signal::*drapeau) {
        std::lock_guard l(m);
        this->*drapeau = true;
        if (session) session->reveiller();
    }
};

class EmetteurArret {
  public:
    explicit EmetteurArret(std::shared_ptr<Signal> s) : s_(std::move(s)) {}
    // Dropping the emitter without a stop message still ends the thread, through `abandon`.
    ~EmetteurArret() { s_->poser(&Signal::abandon); }
    EmetteurArret(const EmetteurArret&) = delete;
    EmetteurArret& operator=(const EmetteurArret&) = delete;
    void envoyer() { s_->poser(&Signal::arret); }

  private:
    std::shared_ptr<Signal> s_;
};

struct EtatCapture {
    std::unique_ptr<EmetteurArret> arret;
    // Shared with the thread, which stores false on every exit path, through Fin or the catch
    // blocks.
    std::shared_ptr<std::atomic<bool>> en_cours;
};

std::mutex g_etat_verrou;  // held only to read, store or take the state
std::optional<EtatCapture> g_etat;
// Serializes start and stop, so two starts at once cannot leave a capture nobody can stop.
std::mutex g_commandes;

// Latest error of either stream, sent once at the next tick.
struct EmplacementErreur {
    std::mutex m;
    std::optional<Echec> texte;
    // Only the latest error is kept; an earlier one not yet taken is overwritten.
    void poser(Echec e) {
        std::lock_guard l(m);
        texte = std::move(e);
    }
    std::optional<Echec> prendre() {
        std::lock_guard l(m);
        // Moving out then resetting empties the slot, so each error is sent once.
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
        // The tick loop ends the capture once this flag is set.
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
    // The callbacks hold only a weak pointer, so a block arriving after the Source is gone is
    // dropped without touching it.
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
        // The device buffer's age adds the time spent in the device before the callback; it is
        // zero when unknown.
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
    r.erreur = [erreurs](Echec e) { erreurs->poser(std::move(e)); };
    r.mesurer_age = static_cast<bool>(mesure);
    return r;
}

void vider(Source& s, Sortie& sortie) {
    std::lock_guard l(s.acc->verrou);
    paquetiser(*s.acc, true, [&](std::span<const std::uint8_t> p) { sortie.envoyer(p); });
}

void fil_capture(int canaux, std::shared_ptr<Sortie> sortie, std::shared_ptr<Signal> signal,
                 std::shared_ptr<std::atomic<bool>> en_cours,
                 std::shared_ptr<std::promise<Fait>> reponse, OptionsCapture options) {
    pthread_setname_np(pthread_self(), "kestrava-audio");
    bool repondu = false;
    auto rapporter = [&](Fait fait) {
        // A promise can be set only once, so later reports after the first answer are ignored.
        if (!repondu) reponse->set_value(std::move(fait));
        repondu = true;
    };
    try {
        auto erreurs = std::make_shared<EmplacementErreur>();
        auto rs = ouvrir_session(5s);
        if (!rs) {
            rapporter(erreur_peripherique(rs.erreur()));
            // Fin does not exist yet at this point, so the flag is cleared by hand.
            en_cours->store(false);
            return;
        }
        std::unique_ptr<Session> session = std::move(*rs);
        {
            std::lock_guard l(signal->m);
            // Publishing the session lets Signal::poser wake servir from another thread. Detacher
            // is declared after `session`, so it is destroyed before it.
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

        auto echec = [&](Echec e) { rapporter(std::move(e)); };

        auto rm = session->micro();
        if (!rm) return echec(erreur_peripherique(rm.erreur()));
        auto appareil_micro = *rm;
        if (!appareil_micro) return echec(erreur_micro_absent());
        auto rc = session->configuration(*appareil_micro, false);
        if (!rc) return echec(erreur_peripherique(rc.erreur()));
        const auto config_micro = *rc;
        if (!config_micro.format) return echec(erreur_format(config_micro.nom_format));
        // ratio is device rate / 16000; for example, 48000 Hz gives 3.
        micro->acc = std::make_shared<Accumulateur>(kCanalMicro, config_micro.taux / double(kTaux));
        auto rf = session->flux(*appareil_micro, false, config_micro,
                                rappels(micro, config_micro, sortie, erreurs, options));
        if (!rf) return echec(erreur_peripherique(rf.erreur()));
        micro->flux = std::move(*rf);

        // With one channel this accumulator still exists with ratio 1 and stays empty, so the
        // final flush has something to work on.
        ordinateur->acc = std::make_shared<Accumulateur>(kCanalOrdinateur, 1.0);
        if (canaux >= 2) {
            auto rs2 = session->sortie();
            if (!rs2) return echec(erreur_sortie_capte(rs2.erreur()));
            auto appareil_sortie = *rs2;
            if (!appareil_sortie) return echec(erreur_sortie_absente());
            auto rc2 = session->configuration(*appareil_sortie, true);
            if (!rc2) return echec(erreur_sortie_capte(rc2.erreur()));
            const auto config_sortie = *rc2;
            if (!config_sortie.format)
                return echec(erreur_sortie_construite(erreur_format(config_sortie.nom_format)));
            ordinateur->acc = std::make_shared<Accumulateur>(kCanalOrdinateur,
                                                             config_sortie.taux / double(kTaux));
            auto rf2 = session->flux(*appareil_sortie, true, config_sortie,
                                     rappels(ordinateur, config_sortie, sortie, erreurs, options));
            if (!rf2) return echec(erreur_sortie_construite(erreur_peripherique(rf2.erreur())));
            ordinateur->flux = std::move(*rf2);
        }

        // The microphone starts first; if the computer stream then fails, Fin closes the
        // microphone stream.
        if (auto f = micro->flux->demarrer(); !f) return echec(erreur_peripherique(f.erreur()));
        if (ordinateur->flux)
            if (auto f = ordinateur->flux->demarrer(); !f)
                return echec(erreur_sortie_capte(f.erreur()));

        // Success is reported only after both streams run, which is what demarrer waits for.
        rapporter({});
        const auto debut = Horloge::now();
        auto envoi = [&](std::span<const std::uint8_t> p) { sortie->envoyer(p); };
        while (!signal->fini()) {
            const auto tic = Horloge::now() + 100ms;
            while (!signal->fini()) {
                // Rounding up keeps `reste` positive until the tick time is reached, so a
                // sub-millisecond remainder is not served as a zero wait.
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
            // Stored stream errors reach the page as error packets, at most one per tick.
            if (auto e = erreurs->prendre()) sortie->envoyer(paquet_erreur(e->texte()));
            if (sortie->perdue) break;
        }
        // The remainders are flushed only after a normal loop exit, not after the early failure
        // returns.
        vider(*micro, *sortie);
        vider(*ordinateur, *sortie);
    } catch (const std::system_error& e) {
        // If the promise was already answered, only the flag is cleared here.
        rapporter(erreur_demarrage(cadre::echec_systeme(e.code(), "", "")));
        en_cours->store(false);
    } catch (const std::exception&) {
        rapporter(erreur_demarrage(cadre::echec("erreur inattendue", "unexpected error")));
        en_cours->store(false);
    }
}

}  // namespace

Fait demarrer(int canaux, std::shared_ptr<cadre::Canal> canal, OptionsCapture options) {
    std::lock_guard commandes(g_commandes);
    // Stop the running capture the same way audio_arreter does.
    {
        std::optional<EtatCapture> ancien;
        {
            std::lock_guard l(g_etat_verrou);
            // Taking the state out first makes capture_en_cours read false at once. The old
            // emitter, destroyed with `ancien`, also posts abandon.
            ancien.swap(g_etat);
        }
        if (ancien) {
            ancien->arret->envoyer();
            // Waits at most 20 × 50 ms = 1 s; a new capture is then started anyway.
            for (int i = 0; i < 20 && ancien->en_cours->load(); ++i)
                std::this_thread::sleep_for(50ms);
        }
    }

    auto signal = std::make_shared<Signal>();
    auto arret = std::make_unique<EmetteurArret>(signal);
    auto en_cours = std::make_shared<std::atomic<bool>>(true);
    auto reponse = std::make_shared<std::promise<Fait>>();
    auto futur = reponse->get_future();
    auto sortie = std::make_shared<Sortie>();
    sortie->canal = std::move(canal);
    const auto debut = Horloge::now();
    try {
        std::thread(fil_capture, canaux, sortie, signal, en_cours, reponse, std::move(options))
            .detach();
    } catch (const std::system_error& e) {
        return erreur_demarrage(cadre::echec_systeme(e.code(), "", ""));
    }
    // The deadline counts from before the thread was created, so the total wait is 10 s.
    reponse.reset();  // the thread alone holds the promise: its end without an answer breaks it
    if (futur.wait_until(debut + 10s) != std::future_status::ready) return erreur_delai();
    Fait r;
    try {
        // get throws future_error when the thread ended without answering, because the promise it
        // alone held is then broken.
        r = futur.get();
    } catch (const std::future_error&) {
        return erreur_delai();
    }
    // On failure `arret` is dropped here, posting abandon to a thread that is already ending.
    if (!r) return r;
    std::lock_guard l(g_etat_verrou);
    g_etat = EtatCapture{std::move(arret), std::move(en_cours)};
    return {};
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
    // After a lost channel the state remains stored but the flag is false, so this reports no
    // capture.
    return g_etat && g_etat->en_cours->load();
}

namespace {
std::optional<std::string> nom_ou_rien(const Resultat<std::optional<Appareil>>& r) {
    // A failed query, no device, and a device with an empty name all give nullopt.
    if (!r || !*r || (*r)->nom.empty()) return std::nullopt;
    return (*r)->nom;
}
}  // namespace

Noms peripheriques() {
    Noms n;
    auto rs = ouvrir_session(1s);
    if (!rs) return n;
    n.micro = nom_ou_rien((*rs)->micro());
    n.sortie = nom_ou_rien((*rs)->sortie());
    return n;
}

Essai essai_micro() {
    Essai r;
    auto rs = ouvrir_session(2s);
    if (!rs) return r;
    Session& s = **rs;
    r.sortie = nom_ou_rien(s.sortie());
    auto rm = s.micro();
    if (!rm || !*rm) return r;
    const Appareil micro = **rm;
    // An unnamed device is reported as "Micro".
    r.micro = micro.nom.empty() ? std::string("Micro") : micro.nom;
    // A running capture proves the microphone is allowed; never open it twice.
    if (capture_en_cours()) return r;

    // Only an access-refused code counts as blocked; other stream failures leave micro_bloque
    // false.
    auto refus = [](const Echec& e) { return e.code == code::acces_refuse; };
    auto rc = s.configuration(micro, false);
    // A configuration failure counts as blocked whatever its code.
    if (!rc) {
        r.micro_bloque = true;
        return r;
    }
    const auto config = *rc;
    // An unsupported format is reported as not blocked.
    if (!config.format) return r;
    auto erreurs = std::make_shared<EmplacementErreur>();
    Rappels rappels;
    // The data is discarded; the stream is opened only to learn whether access is refused.
    rappels.donnees = [](const void*, std::size_t) {};
    rappels.erreur = [erreurs](Echec e) { erreurs->poser(std::move(e)); };
    auto rf = s.flux(micro, false, config, std::move(rappels));
    if (!rf) {
        r.micro_bloque = refus(rf.erreur());
        return r;
    }
    auto flux = std::move(*rf);
    if (auto f = flux->demarrer(); !f) {
        r.micro_bloque = refus(f.erreur());
        return r;
    }
    // Serving the session for 250 ms gives asynchronous errors time to arrive.
    const auto fin = Horloge::now() + 250ms;
    while (Horloge::now() < fin)
        s.servir(std::chrono::ceil<std::chrono::milliseconds>(fin - Horloge::now()));
    // The stream is closed before reading the error slot, so the reading cannot race a late error
    // callback.
    flux.reset();
    if (auto e = erreurs->prendre()) r.micro_bloque = refus(*e);
    return r;
}

}  // namespace kv::audio
