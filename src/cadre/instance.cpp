/*
 * Keeps one running copy per user and name. The first copy takes an flock on <nom>.lock in a
 * private folder and serves a Unix socket beside it from a thread. Later copies find the lock
 * taken, send their arguments and working folder as JSON over the socket, and wait for "ok\n". All
 * state sits in one static Etat guarded by its mutex, and the listener thread stops through the
 * atomic arret flag, which it checks every 200 ms.
 */
#include "cadre/instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <boost/json.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "commun/json_js.hpp"

namespace cadre {

namespace {

// Upper bound for one message read, in either direction.
constexpr std::size_t kMessageMax = 64 * 1024;

// verrou is the lock descriptor, ecoute the listening socket and socket its path for removal. The
// destructor joins the thread at static destruction, because destroying a joinable std::thread
// terminates the process.
struct Etat {
    std::mutex m;
    int verrou = -1;
    int ecoute = -1;
    std::thread fil;
    std::atomic<bool> arret{false};
    std::string socket;
    ~Etat() {
        arret = true;
        if (fil.joinable()) fil.join();
    }
};

Etat& etat() {
    static Etat e;
    return e;
}

// mkdir's result is ignored since the folder may already exist; lstat decides. It must be a real
// directory, not a symbolic link, owned by this user, with no group or other bits: mode 0755
// fails, 0700 passes.
bool dossier_prive(const std::string& d) {
    ::mkdir(d.c_str(), 0700);
    struct stat st {};
    return ::lstat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// sun_path must keep a terminating zero, so a path as long as sun_path or longer is refused.
bool adresse(const std::string& chemin, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (chemin.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, chemin.c_str(), chemin.size());
    return true;
}

bool ecrire_tout(int fd, const std::string& s) {
    std::size_t fait = 0;
    while (fait < s.size()) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error instead of SIGPIPE; sending 0
        // bytes also counts as failure.
        ssize_t n = ::send(fd, s.data() + fait, s.size() - fait, MSG_NOSIGNAL);
        if (n <= 0) return false;
        fait += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the peer closes its side, within a time limit and a size limit.
bool lire_tout(int fd, std::string& s, int delai_ms) {
    // The deadline covers the whole read, not each poll, so the remaining time is recomputed every
    // turn.
    auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(delai_ms);
    char buf[4096];
    for (;;) {
        int reste = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         fin - std::chrono::steady_clock::now())
                                         .count());
        if (reste <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, reste) <= 0) return false;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0) return false;
        // Zero bytes means the peer shut its writing side, which both ends use as the end of a
        // message.
        if (n == 0) return true;
        s.append(buf, static_cast<std::size_t>(n));
        if (s.size() > kMessageMax) return false;
    }
}

std::string encoder(const Transmission& t) {
    boost::json::object o;
    boost::json::array a;
    for (auto& x : t.args) a.emplace_back(x);
    o["args"] = std::move(a);
    o["dossier"] = t.dossier;
    return kv::json_js(o);
}

// Lenient decoding: non-string args are skipped and a missing field keeps its default. Only
// unreadable JSON or a non-object fails.
bool decoder(const std::string& s, Transmission& t) {
    boost::system::error_code ec;
    auto v = kv::lire_json(s, ec, 8);
    if (ec || !v.is_object()) return false;
    auto& o = v.get_object();
    if (auto* a = o.if_contains("args"); a && a->is_array())
        for (auto& x : a->get_array())
            if (x.is_string()) t.args.emplace_back(x.get_string());
    if (auto* d = o.if_contains("dossier"); d && d->is_string()) t.dossier = d->get_string();
    return true;
}

// A connection gets "ok\n" only when the peer has the same uid and sent a complete, decodable
// message within 2 s. Otherwise it is closed with no answer, which the sender reports as not
// answering. recevoir runs on this thread after the socket is closed, so the sender is released
// first, and recevoir must cope with being called off the main thread.
void servir(int ecoute, std::function<void(Transmission)> recevoir) {
    auto& e = etat();
    while (!e.arret.load()) {
        pollfd p{ecoute, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        int c = ::accept4(ecoute, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // Only a copy started by the same user is heard.
        ucred cred{};
        socklen_t l = sizeof cred;
        std::string message;
        Transmission t;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &l) == 0 && cred.uid == ::getuid() &&
            lire_tout(c, message, 2000) && decoder(message, t)) {
            ecrire_tout(c, "ok\n");
            ::close(c);
            recevoir(std::move(t));
            continue;
        }
        ::close(c);
    }
}

Echec trop_long(const std::string& chemin) {
    return echec(
        "chemin de la socket d'instance trop long : ", "instance socket path too long: ", chemin);
}

Echec sans_reponse() {
    return echec("une copie déjà lancée ne répond pas ; fermez-la avant d'en lancer une autre",
                 "a copy already running does not answer; close it before starting another");
}

// Connects up to 100 times, 50 ms apart (about 5 s). Once connected, a failed write, a failed read
// or a wrong answer fails at once, with no retry.
Resultat<Role> transmettre(const std::string& chemin, const Transmission& moi) {
    sockaddr_un a;
    if (!adresse(chemin, a)) return trop_long(chemin);
    // The running copy may still be starting: it holds the lock before it listens.
    for (int essai = 0; essai < 100; ++essai) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return echec("socket impossible : ", "couldn't open a socket: ", raison_systeme(errno));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            std::string reponse;
            // shutdown(SHUT_WR) marks the end of the message that the listener's lire_tout waits
            // for.
            bool ok = ecrire_tout(fd, encoder(moi)) && ::shutdown(fd, SHUT_WR) == 0 &&
                      lire_tout(fd, reponse, 5000) && reponse == "ok\n";
            ::close(fd);
            if (!ok) return sans_reponse();
            return Role::transmise;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return sans_reponse();
}

}  // namespace

// Uses $XDG_RUNTIME_DIR/<identifiant> when that variable is an absolute path, else $XDG_CACHE_HOME
// or $HOME/.cache; relative values are ignored. Example: XDG_RUNTIME_DIR=/run/user/1000 and "app"
// give "/run/user/1000/app".
std::string dossier_execution(std::string_view identifiant) {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/') return std::string(run) + "/" + std::string(identifiant);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base = cache && *cache == '/' ? cache : std::string(home ? home : "") + "/.cache";
    return base + "/" + std::string(identifiant);
}

// Checks the folder, then tries the lock without blocking. If the lock is taken, the result of
// transmettre is returned. Otherwise it removes any stale socket, listens with a backlog of 16,
// starts servir and returns premiere. The lock descriptor stays open in Etat, because closing it
// would drop the lock.
Resultat<Role> instance_unique(const Transmission& moi, std::function<void(Transmission)> recevoir,
                               const std::string& dossier, std::string_view nom) {
    auto& e = etat();
    std::lock_guard garde(e.m);
    const std::string& d = dossier;
    if (!dossier_prive(d))
        return echec("le dossier d'exécution n'est pas privé (propriétaire ou droits) : ",
                     "the runtime folder is not private (owner or mode): ", d);
    const std::string verrou = d + "/" + std::string(nom) + ".lock";
    const std::string socket = d + "/" + std::string(nom) + ".sock";
    sockaddr_un a;
    if (!adresse(socket, a)) return trop_long(socket);

    // O_NOFOLLOW makes the open fail if the lock path is a symbolic link.
    int fd = ::open(verrou.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return echec("verrou d'instance impossible : ", "couldn't take the instance lock: ",
                     raison_systeme(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return transmettre(socket, moi);
    }
    // We hold the lock: any socket left there belongs to a copy that died.
    ::unlink(socket.c_str());
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(s, 16) != 0) {
        // errno is saved before close can overwrite it.
        const int err = errno;
        if (s >= 0) ::close(s);
        ::close(fd);
        return echec("écoute d'instance impossible : ", "couldn't listen for other copies: ",
                     raison_systeme(err));
    }
    e.verrou = fd;
    e.ecoute = s;
    e.socket = socket;
    // arret is reset so a copy started again after liberer_instance_unique runs its thread.
    e.arret = false;
    e.fil = std::thread(servir, s, std::move(recevoir));
    return Role::premiere;
}

// Joins the thread before closing the socket it polls, removes the socket file, and releases the
// lock last, so a new first copy can only start once the socket is gone.
void liberer_instance_unique() {
    auto& e = etat();
    std::lock_guard garde(e.m);
    e.arret = true;
    if (e.fil.joinable()) e.fil.join();
    if (e.ecoute >= 0) {
        ::close(e.ecoute);
        ::unlink(e.socket.c_str());
        e.ecoute = -1;
    }
    if (e.verrou >= 0) {
        ::close(e.verrou);  // closing the descriptor releases the lock
        e.verrou = -1;
    }
}

}  // namespace cadre
