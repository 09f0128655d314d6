// PulseAudio backend (also PipeWire's pulse server): the default source is the microphone, the
// monitor of the default sink is the computer audio. Streams are opened as float32 at the device's
// own rate and channel count; everything else is done by our own conversion.
//
// The session runs a plain pa_mainloop on its owner's thread, so stream callbacks run there.
#include <pulse/pulseaudio.h>

#include <cstring>
#include <map>
#include <string>

#include "audio/peripherique.hpp"

namespace kv::audio {

namespace {

using Horloge = std::chrono::steady_clock;

// Our own wording of the server's error codes, the same in both languages. The library's texts are
// translated by the locale and "Connexion refusée" (no server) reads like a refused microphone, so
// they are never passed on; what the error means travels as the failure's code.
std::string texte_pa(int code) {
    // ACCESS and AUTHKEY share one wording. A code not listed, say 99, still reaches the user as
    // "sound server error 99".
    switch (code) {
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY:
            return "access denied by the sound server";
        case PA_ERR_BUSY:
            return "device in use";
        case PA_ERR_NOENTITY:
            return "device not available";
        case PA_ERR_KILLED:
            return "device disconnected";
        case PA_ERR_CONNECTIONREFUSED:
            return "no sound server (PulseAudio or PipeWire) is running";
        case PA_ERR_CONNECTIONTERMINATED:
            return "connection to the sound server lost";
        case PA_ERR_TIMEOUT:
            return "the sound server did not answer in time";
        case PA_ERR_NOTSUPPORTED:
            return "operation not supported by the sound server";
        case PA_ERR_INVALID:
            return "invalid stream parameters";
        case PA_ERR_PROTOCOL:
            return "sound server protocol error";
        case PA_ERR_INTERNAL:
            return "sound server internal error";
        case PA_ERR_TOOLARGE:
            return "stream parameters too large";
        default:
            return "sound server error " + std::to_string(code);
    }
}

// KILLED counts as absent, like NOENTITY, so a device unplugged mid-stream reads as a missing mic.
// Every other code gives an empty view, and erreur_peripherique then shows the failure under
// "audio" with the texte_pa wording.
std::string_view code_pa(int code) {
    switch (code) {
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY:
            return code::acces_refuse;
        case PA_ERR_BUSY:
            return code::occupe;
        case PA_ERR_NOENTITY:
        case PA_ERR_KILLED:
            return code::absent;
        default:
            return {};
    }
}

// texte_pa has one wording, so the same text fills both language slots.
Echec echec_pa(int erreur) {
    const std::string t = texte_pa(erreur);
    return cadre::avec_code(cadre::echec(t, t), std::string(code_pa(erreur)));
}

// A failure of our own making, with no particular meaning for the user.
Echec autre(std::string_view t) {
    // No code is attached, so erreur_peripherique treats it as a generic "audio" failure.
    return cadre::echec(t, t);
}

// Filled by the source-info callback. fini ends the wait. trouvee tells a real entry from an empty
// answer. erreur holds the server's error code when the lookup failed. moniteur is true when
// monitor_of_sink is a valid sink index.
struct InfoSource {
    bool fini = false;
    bool trouvee = false;
    int erreur = 0;
    std::string nom;
    std::string description;
    pa_sample_spec spec{};
    pa_channel_map carte{};
    bool moniteur = false;  // the monitor of an output
};

// The sink lookup's result: moniteur is the name of the sink's monitor source, which later serves
// as the device id of the computer audio.
struct InfoSortie {
    bool fini = false;
    bool trouvee = false;
    int erreur = 0;
    std::string description;
    std::string moniteur;
};

class SessionPulse;

// Wraps one pa_stream whose state and read callbacks receive this object's address. It lives on
// the heap behind a unique_ptr, so that address stays valid. pret_ is set on READY and echoue_ on
// FAILED or TERMINATED. signale_ keeps sur_etat from reporting a failure more than once.
class FluxPulse final : public Flux {
  public:
    FluxPulse(SessionPulse& s, pa_stream* f, Rappels r)
        : session_(s), flux_(f), rappels_(std::move(r)) {}
    ~FluxPulse() override;
    Fait demarrer() override;
    std::optional<std::chrono::microseconds> age() override { return age_; }

    static void sur_lecture(pa_stream* s, std::size_t, void* u);
    static void sur_etat(pa_stream* s, void* u);

    // demarrer and the callbacks use the session's context and its wait loop, so the session must
    // outlive every stream it built.
    SessionPulse& session_;
    pa_stream* flux_;
    Rappels rappels_;
    bool pret_ = false;
    bool echoue_ = false;
    bool signale_ = false;
    std::optional<std::chrono::microseconds> age_;
};

class SessionPulse final : public Session {
  public:
    // pa_mainloop_new may return null; connecter checks for that before anything else.
    SessionPulse() : boucle_(pa_mainloop_new()) {}
    // The context is disconnected and released before the loop it runs on is freed.
    ~SessionPulse() override {
        if (contexte_) {
            pa_context_set_state_callback(contexte_, nullptr, nullptr);
            pa_context_disconnect(contexte_);
            pa_context_unref(contexte_);
        }
        if (boucle_) pa_mainloop_free(boucle_);
    }

    // Stores the delay first, so every later wait on the server uses the same bound. It then polls
    // the context state between event-loop slices of at most 20 ms until READY, a failure, or the
    // deadline. With 5000 ms it gives up with a timeout failure once 5 s have passed.
    Fait connecter(std::chrono::milliseconds delai) {
        delai_ = delai;
        if (!boucle_) return autre("sound server: cannot create the event loop");
        pa_proplist* p = pa_proplist_new();
        pa_proplist_sets(p, PA_PROP_APPLICATION_NAME, "Kestrava");
        pa_proplist_sets(p, PA_PROP_APPLICATION_ID, "io.kestrava.windows");
        pa_proplist_sets(p, PA_PROP_APPLICATION_ICON_NAME, "kestrava");
        contexte_ = pa_context_new_with_proplist(pa_mainloop_get_api(boucle_), "Kestrava", p);
        pa_proplist_free(p);
        if (!contexte_) return autre("sound server: cannot create the connection");
        // The desktop session starts its sound server; we never spawn one ourselves.
        if (pa_context_connect(contexte_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return echec_pa(pa_context_errno(contexte_));
        const auto limite = Horloge::now() + delai;
        while (true) {
            auto e = pa_context_get_state(contexte_);
            if (e == PA_CONTEXT_READY) return {};
            if (e == PA_CONTEXT_FAILED || e == PA_CONTEXT_TERMINATED)
                return echec_pa(pa_context_errno(contexte_));
            if (Horloge::now() >= limite) return echec_pa(PA_ERR_TIMEOUT);
            iterer(std::chrono::milliseconds(20));
        }
    }

    // Takes two round trips: server info for the default source's name, then that source's
    // details. An empty default name means there is no mic, which is not a failure.
    Resultat<std::optional<Appareil>> micro() override {
        std::string nom_defaut;
        if (auto f = serveur(nom_defaut, false); !f) return f.erreur();
        if (nom_defaut.empty()) return std::optional<Appareil>{};
        InfoSource i;
        // source() accepts NOENTITY, so a default source that no longer exists leaves trouvee
        // false and yields no mic.
        if (auto f = source(nom_defaut, i); !f) return f.erreur();
        // With no input at all the server falls back to an output's monitor: that is the computer
        // audio, never a microphone.
        if (!i.trouvee || i.moniteur) return std::optional<Appareil>{};
        return std::optional<Appareil>{Appareil{i.nom, i.description}};
    }

    // Returns an Appareil whose id is the sink's monitor source and whose name is the sink's
    // description. configuration() and flux() therefore open the computer audio as a recording
    // source like any other.
    Resultat<std::optional<Appareil>> sortie() override {
        std::string nom_defaut;
        if (auto f = serveur(nom_defaut, true); !f) return f.erreur();
        if (nom_defaut.empty()) return std::optional<Appareil>{};
        InfoSortie i;
        auto* op = pa_context_get_sink_info_by_name(
            contexte_, nom_defaut.c_str(),
            [](pa_context* c, const pa_sink_info* s, int fin, void* u) {
                auto& r = *static_cast<InfoSortie*>(u);
                // The callback runs once per entry with fin 0, then once with fin > 0 at the end
                // of the list, or with fin < 0 on failure. Only the last two set fini.
                if (fin < 0) {
                    r.erreur = pa_context_errno(c);
                    r.fini = true;
                } else if (fin > 0) {
                    r.fini = true;
                } else if (s) {
                    r.trouvee = true;
                    r.description = s->description ? s->description : "";
                    r.moniteur = s->monitor_source_name ? s->monitor_source_name : "";
                }
            },
            &i);
        // A failed or empty lookup leaves trouvee false, so it ends as "no output" rather than as
        // a failure.
        if (auto f = attendre(op, i.fini); !f) return f.erreur();
        if (!i.trouvee || i.moniteur.empty()) return std::optional<Appareil>{};
        return std::optional<Appareil>{Appareil{i.moniteur, i.description}};
    }

    // Checks that the source's kind matches `boucle`, then reports the source's own rate and
    // channel count with float32 samples, the format flux() requests. The channel map is
    // remembered under the device id for flux().
    Resultat<Configuration> configuration(const Appareil& a, bool boucle) override {
        InfoSource i;
        if (auto f = source(a.id, i); !f) return f.erreur();
        if (!i.trouvee) return echec_pa(PA_ERR_NOENTITY);
        // A loopback must be an output's monitor, and a microphone must not be one.
        if (i.moniteur != boucle)
            return autre(boucle ? "not an output device" : "device is an output's monitor");
        if (!pa_sample_spec_valid(&i.spec)) return echec_pa(PA_ERR_INVALID);
        cartes_[a.id] = i.carte;
        return Configuration{i.spec.rate, i.spec.channels, Format::f32, "float32"};
    }

    // Accepts only an f32 configuration, as configuration() returns. The stream is created,
    // connected corked and waited on until READY; demarrer() starts the data.
    Resultat<std::unique_ptr<Flux>> flux(const Appareil& a, bool boucle, const Configuration& c,
                                         Rappels rappels) override {
        if (c.format != Format::f32) return echec_pa(PA_ERR_NOTSUPPORTED);
        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, c.taux, static_cast<std::uint8_t>(c.canaux)};
        pa_channel_map carte;
        auto it = cartes_.find(a.id);
        // The remembered map is used only if its channel count matches. Otherwise, for example a
        // 2-channel configuration on a device never queried, the library's default map for that
        // count is used.
        if (it != cartes_.end() && it->second.channels == c.canaux)
            carte = it->second;
        else
            pa_channel_map_init_auto(&carte, c.canaux, PA_CHANNEL_MAP_DEFAULT);
        pa_proplist* p = pa_proplist_new();
        pa_proplist_sets(p, PA_PROP_MEDIA_NAME, boucle ? "Son de l'ordinateur" : "Micro");
        pa_stream* s = pa_stream_new_with_proplist(
            contexte_, boucle ? "Son de l'ordinateur" : "Micro", &spec, &carte, p);
        pa_proplist_free(p);
        if (!s) return echec_pa(pa_context_errno(contexte_));
        // Callbacks are set before connecting, so the READY transition is seen by the wait below.
        auto f = std::make_unique<FluxPulse>(*this, s, std::move(rappels));
        pa_stream_set_state_callback(s, &FluxPulse::sur_etat, f.get());
        pa_stream_set_read_callback(s, &FluxPulse::sur_lecture, f.get());
        // Fragments of 20 ms: a packet leaves at most about 20 ms after its last sample was
        // captured, with 50 wake-ups a second per stream.
        pa_buffer_attr attr;
        // -1 leaves each of these sizes to the server; only fragsize is ours. At 48000 Hz stereo
        // float32, 20 ms is 960 frames of 8 bytes, so 7680 bytes.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &spec));
        // DONT_MOVE: if the device goes away the stream fails (and says so) instead of following
        // the server to whatever it picks next, which may be an output's monitor.
        auto drapeaux = static_cast<pa_stream_flags_t>(
            PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        // The timing flags are added only when measuring, since automatic timing updates cost
        // server round trips.
        if (f->rappels_.mesurer_age)
            drapeaux = static_cast<pa_stream_flags_t>(drapeaux | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_record(s, a.id.c_str(), &attr, drapeaux) < 0)
            return echec_pa(pa_context_errno(contexte_));
        // Returning early from this loop destroys f, which disconnects and releases the half-made
        // stream.
        const auto limite = Horloge::now() + delai_;
        while (!f->pret_ && !f->echoue_) {
            if (Horloge::now() >= limite) return echec_pa(PA_ERR_TIMEOUT);
            iterer(std::chrono::milliseconds(20));
        }
        // A failure before READY is not reported by sur_etat, which needs pret_, so it is returned
        // here from the context's error code.
        if (f->echoue_) return echec_pa(pa_context_errno(contexte_));
        return std::unique_ptr<Flux>(std::move(f));
    }

    void servir(std::chrono::milliseconds delai) override { iterer(delai); }
    void reveiller() override { pa_mainloop_wakeup(boucle_); }

    // pa_mainloop_prepare takes microseconds as an int, so the delay must stay below about 2147 s.
    // If prepare or poll fails, nothing is dispatched. reveiller's wakeup makes poll return early.
    void iterer(std::chrono::milliseconds delai) {
        if (pa_mainloop_prepare(boucle_, static_cast<int>(delai.count() * 1000)) < 0) return;
        if (pa_mainloop_poll(boucle_) < 0) return;
        pa_mainloop_dispatch(boucle_);
    }

    // Waits for an operation; `fini` is set by its callback.
    Fait attendre(pa_operation* op, const bool& fini) {
        // A null operation means the request never left. The loop ends when the callback sets fini
        // or the operation stops running. On timeout the operation is cancelled, so its callback
        // can no longer write into the caller's result struct.
        if (!op) return echec_pa(pa_context_errno(contexte_));
        const auto limite = Horloge::now() + delai_;
        while (!fini && pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (Horloge::now() >= limite) {
                pa_operation_cancel(op);
                pa_operation_unref(op);
                return echec_pa(PA_ERR_TIMEOUT);
            }
            iterer(std::chrono::milliseconds(20));
        }
        pa_operation_unref(op);
        // An operation that finished without its callback setting fini counts as a failure, taken
        // from the context's error code.
        if (!fini) return echec_pa(pa_context_errno(contexte_));
        return {};
    }

    // Reached by FluxPulse for its error codes and uncorking.
    pa_context* contexte_ = nullptr;

  private:
    // One query yields both default names; `sortie` picks the sink's or the source's. If the
    // server sends no info, the name stays empty and callers report no device.
    Fait serveur(std::string& nom, bool sortie) {
        struct R {
            bool fini = false;
            std::string source, puits;
        } r;
        auto* op = pa_context_get_server_info(
            contexte_,
            [](pa_context*, const pa_server_info* i, void* u) {
                auto& r = *static_cast<R*>(u);
                if (i) {
                    r.source = i->default_source_name ? i->default_source_name : "";
                    r.puits = i->default_sink_name ? i->default_sink_name : "";
                }
                r.fini = true;
            },
            &r);
        if (auto f = attendre(op, r.fini); !f) return f;
        nom = sortie ? r.puits : r.source;
        return {};
    }

    // A NOENTITY lookup error is accepted and leaves trouvee false. Any other lookup error becomes
    // the failure.
    Fait source(const std::string& nom, InfoSource& i) {
        auto* op = pa_context_get_source_info_by_name(
            contexte_, nom.c_str(),
            [](pa_context* c, const pa_source_info* s, int fin, void* u) {
                auto& r = *static_cast<InfoSource*>(u);
                if (fin < 0) {
                    r.erreur = pa_context_errno(c);
                    r.fini = true;
                } else if (fin > 0) {
                    r.fini = true;
                } else if (s) {
                    r.trouvee = true;
                    r.nom = s->name ? s->name : "";
                    r.description = s->description ? s->description : "";
                    r.spec = s->sample_spec;
                    r.carte = s->channel_map;
                    r.moniteur = s->monitor_of_sink != PA_INVALID_INDEX;
                }
            },
            &i);
        if (auto f = attendre(op, i.fini); !f) return f;
        if (i.erreur && i.erreur != PA_ERR_NOENTITY) return echec_pa(i.erreur);
        return {};
    }

    // The loop every wait and servir() iterate.
    pa_mainloop* boucle_;
    // Every wait on the server is bounded by the delay given at connection.
    std::chrono::milliseconds delai_{5000};
    // Filled by configuration() and read by flux(), keyed by device id; entries are never removed.
    std::map<std::string, pa_channel_map> cartes_;
};

// Callbacks are cleared first so nothing reaches this object while it is being destroyed.
// Disconnect is called only while the stream is still creating or ready.
FluxPulse::~FluxPulse() {
    pa_stream_set_state_callback(flux_, nullptr, nullptr);
    pa_stream_set_read_callback(flux_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(flux_))) pa_stream_disconnect(flux_);
    pa_stream_unref(flux_);
}

// The stream was connected corked. Uncorking starts the data, and the server's success flag is
// waited on with the session's delay.
Fait FluxPulse::demarrer() {
    struct R {
        bool fini = false;
        int succes = 0;
    } r;
    auto* op = pa_stream_cork(
        flux_, 0,
        [](pa_stream*, int ok, void* u) {
            auto& r = *static_cast<R*>(u);
            r.succes = ok;
            r.fini = true;
        },
        &r);
    if (auto f = session_.attendre(op, r.fini); !f) return f;
    if (!r.succes) return echec_pa(pa_context_errno(session_.contexte_));
    return {};
}

// Drains every readable fragment in one callback, each peek followed by a drop. A failed peek is
// reported through the erreur callback and stops the loop.
void FluxPulse::sur_lecture(pa_stream* s, std::size_t, void* u) {
    auto& f = *static_cast<FluxPulse*>(u);
    while (pa_stream_readable_size(s) > 0) {
        const void* donnees = nullptr;
        std::size_t n = 0;
        if (pa_stream_peek(s, &donnees, &n) < 0) {
            if (f.rappels_.erreur)
                f.rappels_.erreur(echec_pa(pa_context_errno(f.session_.contexte_)));
            return;
        }
        if (n == 0) break;
        if (donnees && f.rappels_.mesurer_age) {
            // Age of the newest frame of this fragment: the stream's latency counts from our read
            // position, which is still at the fragment's start.
            pa_usec_t latence = 0;
            int negatif = 0;
            if (pa_stream_get_latency(s, &latence, &negatif) == 0 && !negatif) {
                const pa_usec_t duree = pa_bytes_to_usec(n, pa_stream_get_sample_spec(s));
                f.age_ = std::chrono::microseconds(latence > duree ? latence - duree : 0);
            }
        }
        // The peeked data is only valid until pa_stream_drop, so the donnees callback must use or
        // copy it before returning.
        if (donnees && f.rappels_.donnees) f.rappels_.donnees(donnees, n);
        // A hole (no data) is dropped as well; the computer audio is filled by the clock.
        pa_stream_drop(s);
    }
}

// A failure before READY only sets echoue_ for flux() to return. After READY it is reported once
// through the erreur callback.
void FluxPulse::sur_etat(pa_stream* s, void* u) {
    auto& f = *static_cast<FluxPulse*>(u);
    switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            f.pret_ = true;
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            f.echoue_ = true;
            if (f.pret_ && !f.signale_ && f.rappels_.erreur) {
                f.signale_ = true;
                f.rappels_.erreur(echec_pa(pa_context_errno(f.session_.contexte_)));
            }
            break;
        default:
            break;
    }
}

}  // namespace

// If the connection fails, the half-built session is destroyed on return, releasing its context
// and loop.
Resultat<std::unique_ptr<Session>> ouvrir_session(std::chrono::milliseconds delai) {
    auto s = std::make_unique<SessionPulse>();
    if (auto f = s->connecter(delai); !f) return f.erreur();
    return std::unique_ptr<Session>(std::move(s));
}

}  // namespace kv::audio
