/*
 * Runs at most one call recording at a time. demarrer checks the name, free space and encoder
 * availability, collects any earlier recording, then starts a thread and waits for it to report
 * through a promise whether it took the audio tap. The thread writes screen frames on a fixed
 * period and mixed audio from the rings until it is stopped, fails or the disk fills up. arreter
 * takes the slot out under its mutex, and collecter joins the thread and renames the partial file.
 * The jeton in g_proprio decides which recording may give back the tap and the recording flag.
 */
#include "enregistrement/enregistreur.hpp"

#include <pthread.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "audio/robinets.hpp"
#include "cadre/discret.hpp"
#include "enregistrement/encodeur.hpp"
#include "enregistrement/regles.hpp"
#include "fichiers/disque.hpp"
#include "fichiers/espace_actif.hpp"
#include "fichiers/racines.hpp"

namespace kv::enregistrement {

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

namespace {

cadre::Echec texte_indisponible() {
    return {"L'enregistrement des appels n'est pas disponible sur cet ordinateur.",
            "Call recording isn't available on this computer.", "indisponible"};
}
cadre::Echec texte_ecriture() {
    return {
        "L'enregistrement n'a pas pu être écrit sur cet ordinateur. Vérifiez l'espace disque, "
        "puis réessayez.",
        "The recording couldn't be saved on this computer. Check your disk space, then try "
        "again.",
        "ecriture"};
}
cadre::Echec texte_avertissement_video() {
    return {"La réunion n'a pas pu être filmée : seul le son est enregistré.",
            "The meeting couldn't be filmed: only the audio is recorded.",
            {}};
}
cadre::Echec texte_disque_plein() {
    return {
        "Il reste trop peu de place sur cet ordinateur : l'enregistrement s'est arrêté. L'appel "
        "continue normalement et ce qui a été filmé est gardé.",
        "This computer is running out of space: the recording stopped. The call continues "
        "normally and what was filmed is kept.",
        {}};
}

struct Rapport {
    bool reussi = false;
    std::optional<cadre::Echec> message;  // the warning on success, the coded error otherwise
};

// The default is echoue, so collecter deletes the file unless the thread reached the end and
// marked it kept; garde_sans_image is a kept file into which no screen picture was ever converted.
enum class Etat : std::uint8_t { garde_sans_image, garde, echoue };

// Shared by a recording's thread and the commands.
struct Partage {
    std::atomic<bool> stop{false}, abandon{false}, pause{false};
    // Taken from ++g_jetons, so it starts at 1 and 0 in g_proprio can mean that no recording owns
    // the tap.
    std::uint64_t jeton = 0;
    // Set once: each path sets `rapporte` first, so filmer's exception handler never sets it a
    // second time, which would throw.
    std::promise<Rapport> rapport;
    // Written by the thread just before it ends, read after the join.
    double duree_sec = 0;
    std::uint64_t taille = 0;
    Etat etat = Etat::echoue;
};

struct Emplacement {
    fs::path partiel;
    std::string appel_id;
    std::thread fil;
    std::shared_ptr<Partage> partage;
};

std::mutex g_emplacement_m;
// The slot, the queues and the settings are never destroyed: a process that ends without
// collecting leaves its recording thread running to the end, and the fragmented file on the
// disk, as a crash would.
std::optional<Emplacement>& g_emplacement = *new std::optional<Emplacement>();

Anneaux& g_anneaux = *new Anneaux();

// Which recording owns the audio tap and the recording flag. A recording whose start was given up
// (too late) never takes them, and one that ends only gives back what it still owns.
std::mutex g_proprio_m;
// 0 while no recording owns the tap and the flag; rendre resets it to 0.
std::uint64_t g_proprio = 0;
std::atomic<std::uint64_t> g_jetons{0};

// The callback handed to the audio side: samples for channels 0 and 1 are queued, and any other
// channel is dropped by Anneaux::ajouter.
void robinet(std::uint8_t canal, std::span<const std::int16_t> e) {
    g_anneaux.ajouter(canal, e);
}

// demarrer sets `abandon` under the same mutex, so either this runs first and demarrer's rendre
// gives everything back, or it sees the abandon and takes nothing. The rings are emptied and the
// interpolation memory reset before the switch goes on, so no audio from before the recording
// leaks into it.
bool prendre(Partage& p) {
    std::lock_guard l(g_proprio_m);
    if (p.abandon.load()) return false;
    g_proprio = p.jeton;
    cadre::discret::definir_enregistrement(true);
    audio::installer_robinet_enregistrement(&robinet);
    g_anneaux.vider();
    g_anneaux.reprendre_a_zero();
    audio::interrupteur_enregistrement.store(true);
    return true;
}

// Only turns the switch off: ownership and the recording flag stay, so what is still in the rings
// can be drained before rendre.
void couper_robinet(std::uint64_t jeton) {
    std::lock_guard l(g_proprio_m);
    if (g_proprio == jeton) audio::interrupteur_enregistrement.store(false);
}

// Does nothing when another recording took the tap since, so a late ending can't clear a newer
// recording's state.
void rendre(std::uint64_t jeton) {
    std::lock_guard l(g_proprio_m);
    if (g_proprio != jeton) return;
    audio::interrupteur_enregistrement.store(false);
    cadre::discret::definir_enregistrement(false);
    g_proprio = 0;
}

void diagnostic(const std::string& ligne) {
    std::fprintf(stderr, "%s\n", ligne.c_str());
}

// Errors are ignored: a file that is already gone is not a failure here.
void supprimer(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// Works on its own copy of the settings: a thread given up keeps running on what it was given.
void filmer_sans_garde(std::shared_ptr<Partage> p, const fs::path& partiel, const Reglages& r,
                       bool& rapporte) {
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), "kestrava-enregi");
    Partage& s = *p;
    // Only for failures before the report is sent: it deletes the partial file and reports the
    // coded "ecriture" error.
    auto echouer = [&](const std::string& raison) {
        diagnostic("Enregistrement : écriture impossible (" + raison + ")");
        supprimer(partiel);
        s.etat = Etat::echoue;
        rapporte = true;
        s.rapport.set_value({false, texte_ecriture()});
    };

    std::string raison;
    // With no screen opener, or one that fails, the recording goes on with audio only and a
    // warning.
    std::unique_ptr<Ecran> ecran = r.ecran ? r.ecran(raison) : nullptr;
    std::optional<cadre::Echec> avertissement;
    if (!ecran) {
        diagnostic("Enregistrement : écran non filmé (" + raison + ")");
        avertissement = texte_avertissement_video();
    }
    // Without a screen the frame has the maximum size, 1280 × 720.
    const Taille taille = ecran ? taille_sortie(ecran->taille()) : Taille{kLargeurMax, kHauteurMax};

    // Removes a partial file left by an earlier run before the encoder creates it again.
    supprimer(partiel);
    auto enc = Encodeur::ouvrir(partiel, taille, raison);
    if (!enc) return echouer(raison);

    bool video = false;
    Image image;
    // Up to 10 tries, 20 ms apart, for a first picture before frame 0 is written.
    for (int essai = 0; ecran && essai < 10 && !video; ++essai) {
        if (ecran->saisir(image, raison)) {
            enc->convertir(image);
            video = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const fs::path dossier_fichier = partiel.parent_path();
    // If the start was given up, the file is deleted and a failure is reported that nobody reads.
    if (!prendre(s)) {
        // Given up by the command meanwhile: nobody waits for this recording.
        enc.reset();
        supprimer(partiel);
        s.etat = Etat::echoue;
        rapporte = true;
        s.rapport.set_value({false, texte_ecriture()});
        return;
    }
    rapporte = true;
    s.rapport.set_value({true, avertissement});

    // The clock starts after the report, and frame 0 is written at once.
    const auto debut = Horloge::now();
    bool ecrit = enc->ecrire_image(0);
    std::int64_t dernier_rang = 0, k = 0;
    Horloge::duration en_pause{};
    std::optional<Horloge::time_point> pause_depuis;
    auto controle = debut;
    bool disque_plein = false;
    std::vector<std::int16_t> son;

    while (ecrit) {
        ++k;
        // Deadlines are counted from `debut`, not from the last wake-up, so lateness from sleeping
        // doesn't add up over time.
        const auto cible = debut + std::chrono::nanoseconds(k * kPeriodeNs);
        auto maintenant = Horloge::now();
        if (cible > maintenant) {
            std::this_thread::sleep_until(cible);
            maintenant = Horloge::now();
        } else if (maintenant - cible > std::chrono::nanoseconds(3 * kPeriodeNs)) {
            // After a stall, skip frames instead of writing a burst.
            k = std::chrono::duration_cast<std::chrono::nanoseconds>(maintenant - debut).count() /
                kPeriodeNs;
        }
        // Checked after the sleep, so a stop is seen within about one frame period.
        if (s.stop.load()) break;
        // While paused, the rings are drained and thrown away so that paused audio is never
        // written later, and no frame is written.
        if (s.pause.load()) {
            if (!pause_depuis) pause_depuis = maintenant;
            (void)g_anneaux.tirer(true);
            continue;
        }
        // The paused time is subtracted from t, so after a pause the frame ranks continue from
        // where they stopped instead of jumping ahead.
        if (pause_depuis) {
            en_pause += maintenant - *pause_depuis;
            pause_depuis.reset();
        }
        const auto t =
            std::chrono::duration_cast<std::chrono::nanoseconds>(maintenant - debut - en_pause)
                .count();
        // When a capture fails, the last converted picture stays pending and is written again.
        if (ecran && ecran->saisir(image, raison)) {
            enc->convertir(image);
            video = true;
        }
        // Rounds to the nearest frame period: t = 90 ms gives (90,000,000 + 33,333,333) /
        // 66,666,666 = 1, and t = 100 ms gives 2.
        const std::int64_t rang = (t + kPeriodeNs / 2) / kPeriodeNs;
        // Ranks must strictly increase for ecrire_image. After a stall or a pause the same rank
        // can come twice, so the duplicate is skipped.
        if (rang > dernier_rang) {
            ecrit = enc->ecrire_image(rang);
            dernier_rang = rang;
        }
        son = g_anneaux.tirer(false);
        if (ecrit && !son.empty()) ecrit = enc->ecrire_son(son);
        // Every controle_espace (5 s by default). Below kSeuilArret (500 MB) the loop stops, but
        // the file is still finished and kept.
        if (maintenant - controle >= r.controle_espace) {
            controle = maintenant;
            auto libre = r.espace_libre ? r.espace_libre(dossier_fichier) : std::nullopt;
            if (libre && *libre < kSeuilArret) {
                disque_plein = true;
                break;
            }
        }
    }

    // The switch goes off first, so no new samples arrive while the rings are drained in final
    // mode.
    couper_robinet(s.jeton);
    son = g_anneaux.tirer(true);
    // Not written when stopped during a pause, matching what the loop dropped.
    if (ecrit && !son.empty() && !s.pause.load()) ecrit = enc->ecrire_son(son);
    ecran.reset();
    rendre(s.jeton);

    // The longer of the two streams: dernier_rang 29 gives 30 / 15 = 2.0 s, and 144,000 samples
    // give 3.0 s, so duree is 3.0.
    const double duree =
        std::max(static_cast<double>(dernier_rang + 1) / kImagesParSeconde,
                 static_cast<double>(enc->echantillons_ecrits()) / kFrequenceAudio);
    // The report was already sent, so only `etat` tells collecter that the file is gone.
    if (!ecrit || duree < kDureeMinSec || s.abandon.load() || !enc->finir()) {
        if (!ecrit) diagnostic("Enregistrement : écriture impossible (échantillon refusé)");
        enc.reset();
        supprimer(partiel);
        s.etat = Etat::echoue;
        return;
    }
    // Closing the encoder first makes the size read below include everything written.
    enc.reset();
    std::error_code ec;
    const auto octets = fs::file_size(partiel, ec);
    s.taille = ec ? 0 : octets;
    // Rounded to a tenth: 2.34 s becomes 23.4, then 23, then 2.3.
    s.duree_sec = std::round(duree * 10) / 10;
    s.etat = video ? Etat::garde : Etat::garde_sans_image;
    // Called on the recording thread, and only when the disk filled and the file was kept.
    if (disque_plein && r.interrompu) r.interrompu(texte_disque_plein());
}

// An exception never leaves the thread: the recording fails and gives back what it took.
void filmer(std::shared_ptr<Partage> p, fs::path partiel, Reglages r) {
    bool rapporte = false;
    try {
        filmer_sans_garde(p, partiel, r, rapporte);
    } catch (const std::exception& ex) {
        diagnostic(std::string("Enregistrement : arrêt inattendu (") + ex.what() + ")");
        rendre(p->jeton);
        supprimer(partiel);
        p->etat = Etat::echoue;
        if (!rapporte) p->rapport.set_value({false, texte_ecriture()});
    }
}

// Stops a recording taken out of the slot and gives its file the first free final name.
std::optional<Resultat> collecter(Emplacement e) {
    // After the join, what the thread wrote into Partage just before it ended can be read.
    e.partage->stop.store(true);
    if (e.fil.joinable()) e.fil.join();
    const Partage& s = *e.partage;
    if (s.etat == Etat::echoue) {
        supprimer(e.partiel);
        return std::nullopt;
    }
    // Never over another file: the first free name of "{id}.mp4", "{id}-2.mp4", ...
    const fs::path dossier_fichier = e.partiel.parent_path();
    // renommer_sans_remplacer returns 0 or an errno value. EEXIST moves on to the next name, and
    // any other error abandons the file.
    for (int rang = 1; rang < 10'000; ++rang) {
        const std::string nom = nom_libre(e.appel_id, rang);
        const int r = disque::renommer_sans_remplacer(e.partiel, dossier_fichier / nom);
        if (r == 0) return Resultat{nom, s.duree_sec, s.taille, s.etat == Etat::garde};
        if (r != EEXIST) break;
    }
    supprimer(e.partiel);
    return std::nullopt;
}

}  // namespace

Reglages& reglages() {
    static Reglages& r = *new Reglages();
    return r;
}

// Climbs from `p` until statvfs succeeds, so a folder not yet created reports its volume. "a/b"
// tries "a/b", then "a", then "", and gives nothing. f_bavail counts the blocks available to
// unprivileged users.
std::optional<std::uint64_t> espace_libre_posix(const fs::path& p) {
    fs::path q = p;
    for (;;) {
        struct statvfs v {};
        if (::statvfs(q.c_str(), &v) == 0)
            return static_cast<std::uint64_t>(v.f_bavail) * static_cast<std::uint64_t>(v.f_frsize);
        if (!q.has_relative_path() || q == q.parent_path()) return std::nullopt;
        q = q.parent_path();
    }
}

cadre::Resultat<fs::path> dossier() {
    auto racine = racine_locale();
    if (!racine) return racine.erreur();
    return joindre_espace(*racine, espace_actif()) / "Enregistrements";
}

// The process id in the name keeps two processes from using the same probe file.
Disponibilite sonder() {
    Disponibilite d;
    // This user's private folder, never a fixed name in the shared temporary folder.
    auto tmp = dossier_temporaire();
    if (!tmp) {
        d.raison = "Dossier temporaire introuvable : " + tmp.erreur().fr;
        return d;
    }
    const fs::path sonde = *tmp / ("sonde-" + std::to_string(::getpid()) + ".mp4");
    if (auto r = sonder_encodeurs(sonde)) {
        d.raison = "Encodeur H.264 ou AAC indisponible : " + *r;
        return d;
    }
    d.disponible = true;
    return d;
}

Disponibilite disponibilite() {
    // Computed on the first call only; the static initialisation is thread-safe.
    static const Disponibilite d = sonder();
    return d;
}

// The checks come before arreter, so a refused start leaves a running recording untouched.
cadre::Resultat<Demarrage> demarrer(std::string_view appel_id) {
    const std::string nom = std::string(appel_id) + ".mp4";
    if (!nom_valide(nom)) return texte_indisponible();
    auto d = dossier();
    if (!d)
        return cadre::echec("Dossier des enregistrements introuvable : ",
                            "Recordings folder not found: ", d.erreur());
    if (auto libre = reglages().espace_libre ? reglages().espace_libre(*d) : std::nullopt;
        libre && *libre < kSeuilDemarrage) {
        // 3,000,000,000 / 1,000,000,000 shows as "3".
        const std::string go = std::to_string(kSeuilDemarrage / 1'000'000'000ULL);
        return cadre::Echec{
            "Il reste moins de " + go +
                " Go sur cet ordinateur : cet appel n'est pas enregistré. L'appel continue "
                "normalement. Libérez de la place pour enregistrer les suivants.",
            "Less than " + go +
                " GB left on this computer: this call isn't recorded. The call continues "
                "normally. Free up space to record the next ones.",
            "espace_insuffisant"};
    }
    if (!disponibilite().disponible) return texte_indisponible();
    (void)arreter();
    if (int e = disque::creer_dossiers(*d); e != 0) {
        auto t = texte_ecriture();
        auto r = disque::echec_errno(e);
        return cadre::Echec{t.fr + " (" + r.fr + ")", t.en + " (" + r.en + ")", t.code};
    }

    auto p = std::make_shared<Partage>();
    p->jeton = ++g_jetons;
    auto futur = p->rapport.get_future();
    const fs::path partiel = *d / (std::string(appel_id) + ".partiel.mp4");
    std::thread fil;
    try {
        // The thread gets a copy of the settings, so later changes don't reach it.
        fil = std::thread(filmer, p, partiel, reglages());
    } catch (const std::system_error& e) {
        auto t = texte_ecriture();
        return cadre::Echec{t.fr + " (" + e.what() + ")", t.en + " (" + e.what() + ")", t.code};
    }

    std::optional<Rapport> rapport;
    if (futur.wait_for(reglages().attente_depart) == std::future_status::ready) {
        try {
            rapport = futur.get();
        } catch (const std::future_error&) {
        }
    }
    // On a timeout, abandon and stop are set under g_proprio_m, so prendre either took the tap
    // already and rendre gives it back, or it never will. The detached thread deletes its own
    // file.
    if (!rapport) {
        {
            std::lock_guard l(g_proprio_m);
            p->abandon.store(true);
            p->stop.store(true);
        }
        rendre(p->jeton);
        fil.detach();
        auto t = texte_ecriture();
        t.code = "capture_indisponible";
        return t;
    }
    // The thread returns right after a failed report, so the join is short.
    if (!rapport->reussi) {
        fil.join();
        return *rapport->message;
    }
    // A concurrent demarrer may have filled the slot since arreter: the swap takes that recording
    // out.
    std::optional<Emplacement> precedent =
        Emplacement{partiel, std::string(appel_id), std::move(fil), p};
    {
        std::lock_guard l(g_emplacement_m);
        g_emplacement.swap(precedent);
    }
    // Another start won the race meanwhile: its recording is kept like any other.
    if (precedent) (void)collecter(std::move(*precedent));
    return Demarrage{nom, rapport->message};
}

void mettre_en_pause(bool pause) {
    std::lock_guard l(g_emplacement_m);
    if (g_emplacement) g_emplacement->partage->pause.store(pause);
}

// Collected outside the lock, so the join doesn't block pause or other starts.
std::optional<Resultat> arreter() {
    std::optional<Emplacement> e;
    {
        std::lock_guard l(g_emplacement_m);
        e.swap(g_emplacement);
    }
    if (!e) return std::nullopt;
    return collecter(std::move(*e));
}

void a_la_sortie() {
    if (auto r = arreter()) {
        char duree[32];
        std::snprintf(duree, sizeof duree, "%.1f", r->duree_sec);
        diagnostic("Enregistrement fermé à la sortie de l'app : " + r->fichier + " (" + duree +
                   " s)");
    }
}

// Sizes are summed for every regular .mp4 file in both folders, but only names that pass
// nom_valide are counted. Links are skipped, and a folder that can't be read adds nothing.
cadre::Resultat<Occupation> occupation() {
    auto d = dossier();
    if (!d)
        return cadre::echec("Dossier des enregistrements introuvable : ",
                            "Recordings folder not found: ", d.erreur());
    Occupation o;
    for (const fs::path& f : {*d, *d / "Non rattachés"}) {
        std::error_code ec;
        for (fs::directory_iterator it(f, ec), fin; !ec && it != fin; it.increment(ec)) {
            std::error_code ec2;
            if (!it->is_regular_file(ec2) || it->is_symlink(ec2)) continue;
            const std::string nom = it->path().filename().string();
            if (!nom.ends_with(".mp4")) continue;
            const auto n = it->file_size(ec2);
            if (!ec2) o.occupe += n;
            if (nom_valide(nom)) ++o.nombre;
        }
    }
    o.libre = reglages().espace_libre ? reglages().espace_libre(*d) : std::nullopt;
    return o;
}

}  // namespace kv::enregistrement
