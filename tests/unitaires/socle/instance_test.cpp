/*
 * Tests cadre::instance_unique, which lets only one copy run per run directory. The first caller
 * becomes the running copy, and each later copy hands its arguments and working directory to that
 * copy's callback. Other copies are played by forked child processes, and each test uses a fresh
 * directory under /tmp. The cases are a hand-over, a race between simultaneous launches, a socket
 * file left by a killed copy, a directory open to others, a copy that never answers, and a socket
 * path that is too long. Each test that ends up holding the running role calls
 * cadre::liberer_instance_unique before it returns.
 */
#include "cadre/instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// mkdtemp fills in the XXXXXX and creates the directory, which is then set to owner-only so it
// passes the privacy check. The returned subdirectory does not exist yet, so instance_unique has
// to create it.
fs::path dossier_temporaire() {
    char modele[] = "/tmp/kv-instance-XXXXXX";
    fs::path d = ::mkdtemp(modele);
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
    return d / "io.kestrava.windows";
}

// Runs `f` in a child process and returns its exit code.
template <class F>
int dans_un_enfant(F f) {
    pid_t p = ::fork();
    // _exit skips the atexit handlers and static destructors copied from the parent, including
    // gtest's.
    if (p == 0) ::_exit(f());
    int statut = 0;
    ::waitpid(p, &statut, 0);
    // A child ended by a signal has no exit status and is reported as 255, which the killed-copy
    // test relies on.
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : 255;
}

TEST(InstanceUnique, LaSecondeCopieTransmetSesArgumentsEtSonDossier) {
    auto d = dossier_temporaire();
    std::mutex m;
    std::vector<cadre::Transmission> recues;
    // The parent registers first and becomes the running copy. The callback is guarded by a mutex
    // because it may run alongside the test thread.
    ASSERT_EQ(*cadre::instance_unique(
                  {},
                  [&](cadre::Transmission t) {
                      std::lock_guard l(m);
                      recues.push_back(std::move(t));
                  },
                  d),
              cadre::Role::premiere);
    // The child finds the parent's lock in the same directory, so it must hand over its link, flag
    // and directory instead of running.
    int code = dans_un_enfant([&] {
        cadre::Transmission moi{{"kestrava2://auth-callback?code=1", "--x"}, "/home/ailleurs"};
        auto r = cadre::instance_unique(
            moi, [](cadre::Transmission) {}, d);
        return r && *r == cadre::Role::transmise ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    cadre::liberer_instance_unique();
    ASSERT_EQ(recues.size(), 1u);
    EXPECT_EQ(recues[0].args,
              (std::vector<std::string>{"kestrava2://auth-callback?code=1", "--x"}));
    EXPECT_EQ(recues[0].dossier, "/home/ailleurs");
    // Released: the next copy becomes the running one.
    EXPECT_EQ(*cadre::instance_unique(
                  {}, [](cadre::Transmission) {}, d),
              cadre::Role::premiere);
    cadre::liberer_instance_unique();
}

TEST(InstanceUnique, UnSeulLancementSimultaneDevientLaCopieEnCours) {
    auto d = dossier_temporaire();
    constexpr int n = 6;
    std::vector<pid_t> enfants;
    for (int i = 0; i < n; ++i) {
        pid_t p = ::fork();
        if (p == 0) {
            auto r = cadre::instance_unique(
                {{std::to_string(i)}, "/"}, [](cadre::Transmission) {}, d);
            // The result is turned into an optional so that a failure compares unequal to both
            // roles and exits with 30.
            const auto role = r ? std::optional(*r) : std::nullopt;
            // The running copy stays up long enough for the others to hand over.
            if (role == cadre::Role::premiere) std::this_thread::sleep_for(std::chrono::seconds(2));
            ::_exit(role == cadre::Role::premiere ? 10 : role == cadre::Role::transmise ? 20 : 30);
        }
        enfants.push_back(p);
    }
    // Exit code 10 means running copy, 20 means handed over and 30 means failed. With no parent
    // registered, exactly one of the six children must win.
    int premieres = 0, transmises = 0;
    for (pid_t p : enfants) {
        int s = 0;
        ::waitpid(p, &s, 0);
        premieres += WEXITSTATUS(s) == 10;
        transmises += WEXITSTATUS(s) == 20;
    }
    EXPECT_EQ(premieres, 1);
    EXPECT_EQ(transmises, n - 1);
}

TEST(InstanceUnique, UneSocketLaisseeParUneCopieTueeEstReprise) {
    auto d = dossier_temporaire();
    // A copy that dies without cleaning up: its lock goes with it, its socket file stays.
    int code = dans_un_enfant([&] {
        auto r = cadre::instance_unique(
            {}, [](cadre::Transmission) {}, d);
        if (!r || *r != cadre::Role::premiere) return 1;
        ::kill(::getpid(), SIGKILL);
        return 2;
    });
    EXPECT_EQ(code, 255);
    // The leftover socket must still exist, or the take-over path would not be exercised.
    ASSERT_TRUE(fs::exists(d / "instance.sock"));
    EXPECT_EQ(*cadre::instance_unique(
                  {}, [](cadre::Transmission) {}, d),
              cadre::Role::premiere);
    cadre::liberer_instance_unique();
}

TEST(InstanceUnique, RefuseUnDossierOuvertAuxAutres) {
    auto d = dossier_temporaire();
    fs::create_directories(d);
    // perms::all is 0777, which the check must reject, naming the path in its message.
    fs::permissions(d, fs::perms::all, fs::perm_options::replace);
    auto r = cadre::instance_unique(
        {}, [](cadre::Transmission) {}, d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erreur().fr,
              "le dossier d'exécution n'est pas privé (propriétaire ou droits) : " + d.string());
}

// A copy that holds the lock and listens but never answers (hung, or stopped): the new copy
// fails and says why, it never becomes a second running copy.
TEST(InstanceUnique, UneCopieMuetteFaitEchouerLaSuivante) {
    auto d = dossier_temporaire();
    int tube[2];
    ASSERT_EQ(::pipe(tube), 0);
    // The silent copy builds the on-disk layout by hand: it holds instance.lock with flock and
    // listens on instance.sock, but never accepts a connection.
    pid_t muette = ::fork();
    if (muette == 0) {
        fs::create_directories(d);
        fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
        int v = ::open((d / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, (d / "instance.sock").c_str());
        if (::flock(v, LOCK_EX) != 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(s, 4) != 0)
            ::_exit(1);
        char c = 1;
        // One byte on the pipe tells the parent that the lock and socket are ready, so
        // instance_unique is called only once they are in place.
        if (::write(tube[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(tube[1]);
    char c = 0;
    ASSERT_EQ(::read(tube[0], &c, 1), 1);
    ::close(tube[0]);
    auto r = cadre::instance_unique(
        {{"x"}, "/"}, [](cadre::Transmission) {}, d);
    ::kill(muette, SIGKILL);
    ::waitpid(muette, nullptr, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erreur().en,
              "a copy already running does not answer; close it before starting another");
}

TEST(InstanceUnique, RefuseUnCheminDeSocketTropLong) {
    // A 120-character directory name under /tmp, plus "/instance.sock", is longer than
    // sockaddr_un's sun_path can hold.
    auto d = dossier_temporaire().parent_path() / std::string(120, 'd');
    auto r = cadre::instance_unique(
        {}, [](cadre::Transmission) {}, d);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.erreur().fr.starts_with("chemin de la socket d'instance trop long : "))
        << r.erreur().fr;
}

}  // namespace
