#include "cadre/instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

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
    if (p == 0) ::_exit(f());
    int statut = 0;
    ::waitpid(p, &statut, 0);
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : 255;
}

TEST(InstanceUnique, LaSecondeCopieTransmetSesArgumentsEtSonDossier) {
    auto d = dossier_temporaire();
    std::mutex m;
    std::vector<cadre::Transmission> recues;
    ASSERT_EQ(cadre::instance_unique(
                  {},
                  [&](cadre::Transmission t) {
                      std::lock_guard l(m);
                      recues.push_back(std::move(t));
                  },
                  d),
              cadre::Role::premiere);
    int code = dans_un_enfant([&] {
        cadre::Transmission moi{{"kestrava2://auth-callback?code=1", "--x"}, "/home/ailleurs"};
        return cadre::instance_unique(
                   moi, [](cadre::Transmission) {}, d) == cadre::Role::transmise
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
    cadre::liberer_instance_unique();
    ASSERT_EQ(recues.size(), 1u);
    EXPECT_EQ(recues[0].args,
              (std::vector<std::string>{"kestrava2://auth-callback?code=1", "--x"}));
    EXPECT_EQ(recues[0].dossier, "/home/ailleurs");
    // Released: the next copy becomes the running one.
    EXPECT_EQ(cadre::instance_unique(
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
            auto role = cadre::instance_unique(
                {{std::to_string(i)}, "/"}, [](cadre::Transmission) {}, d);
            // The running copy stays up long enough for the others to hand over.
            if (role == cadre::Role::premiere) std::this_thread::sleep_for(std::chrono::seconds(2));
            ::_exit(role == cadre::Role::premiere ? 10 : role == cadre::Role::transmise ? 20 : 30);
        }
        enfants.push_back(p);
    }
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
        if (cadre::instance_unique(
                {}, [](cadre::Transmission) {}, d) != cadre::Role::premiere)
            return 1;
        ::kill(::getpid(), SIGKILL);
        return 2;
    });
    EXPECT_EQ(code, 255);
    ASSERT_TRUE(fs::exists(d / "instance.sock"));
    EXPECT_EQ(cadre::instance_unique(
                  {}, [](cadre::Transmission) {}, d),
              cadre::Role::premiere);
    cadre::liberer_instance_unique();
}

TEST(InstanceUnique, RefuseUnDossierOuvertAuxAutres) {
    auto d = dossier_temporaire();
    fs::create_directories(d);
    fs::permissions(d, fs::perms::all, fs::perm_options::replace);
    EXPECT_EQ(cadre::instance_unique(
                  {}, [](cadre::Transmission) {}, d),
              cadre::Role::echec);
}

}  // namespace
