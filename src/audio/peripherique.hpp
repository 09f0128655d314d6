// The device layer: default devices, their formats, and capture streams on a microphone or on the
// loopback of an output. One backend file implements it (pulse.cpp on Linux).
//
// A Session is owned by one thread, which drives it with servir(): stream callbacks run inside
// servir(), on that thread. Only reveiller() may be called from another thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/format.hpp"
#include "cadre/resultat.hpp"

namespace kv::audio {

// What a device failure means, as the backend knows it: the failure's code (cadre::Echec::code).
// Any other failure has an empty code; its message is the backend's own words.
namespace code {
inline constexpr std::string_view acces_refuse = "acces_refuse";
inline constexpr std::string_view occupe = "occupe";
inline constexpr std::string_view absent = "absent";
}  // namespace code

using cadre::Echec;
using cadre::Fait;
using cadre::Resultat;

struct Appareil {
    std::string id;   // the backend's own name
    std::string nom;  // friendly name, empty when unreadable
};

struct Rappels {
    // Interleaved frames in the stream's configuration.
    std::function<void(const void* donnees, std::size_t octets)> donnees;
    // A failure while running (device gone, server lost).
    std::function<void(Echec echec)> erreur;
    // Keep the timing that Flux::age() needs (measurements only: it costs server round trips).
    bool mesurer_age = false;
};

class Flux {
  public:
    virtual ~Flux() = default;
    // Starts delivering data.
    virtual Fait demarrer() = 0;
    // Age of the newest frame delivered so far, when the backend knows it (measurements only).
    virtual std::optional<std::chrono::microseconds> age() { return std::nullopt; }
};

class Session {
  public:
    virtual ~Session() = default;

    // Default capture device, or none. A loopback of an output never counts as a microphone.
    virtual Resultat<std::optional<Appareil>> micro() = 0;
    // Default render device, or none.
    virtual Resultat<std::optional<Appareil>> sortie() = 0;

    // The device's own format (rate, channels, sample format of the frames we will receive).
    virtual Resultat<Configuration> configuration(const Appareil& a, bool boucle) = 0;

    // Builds a stream on a capture device, or on the loopback of a render device (`boucle`).
    virtual Resultat<std::unique_ptr<Flux>> flux(const Appareil& a, bool boucle,
                                                 const Configuration& c, Rappels rappels) = 0;

    // Runs pending device callbacks, waiting at most `delai` for some, or until reveiller().
    virtual void servir(std::chrono::milliseconds delai) = 0;
    // Any thread: makes a servir() in progress return.
    virtual void reveiller() = 0;
};

// Connects to the sound system, waiting at most `delai`; later waits on the server (queries, stream
// creation) are bounded by the same delay.
Resultat<std::unique_ptr<Session>> ouvrir_session(std::chrono::milliseconds delai);

}  // namespace kv::audio
