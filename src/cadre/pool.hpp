// A small worker pool and a queue-driven main loop for runners without GTK.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cadre/commandes.hpp"

namespace cadre {

class FileTaches {
  public:
    void pousser(std::function<void()> f);
    // Blocks until a task arrives; false once fermer() was called and the queue is empty.
    bool prendre(std::function<void()>& f);
    void fermer();
    void rouvrir();

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> taches_;
    bool ferme_ = false;
};

class Pool {
  public:
    // `nom` names the threads (15 bytes at most are kept).
    explicit Pool(unsigned fils = 4, std::string nom = "cadre-pool");
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    void pousser(std::function<void()> f) { file_.pousser(std::move(f)); }

  private:
    FileTaches file_;
    std::vector<std::thread> fils_;
};

// Executor for headless runners: the "main thread" is whoever calls tourner().
class ExecuteurSimple : public Executeur {
  public:
    explicit ExecuteurSimple(unsigned fils = 4, std::string nom = "cadre-pool")
        : pool_(fils, std::move(nom)) {}
    void sur_principal(std::function<void()> f) override { principal_.pousser(std::move(f)); }
    void sur_pool(std::function<void()> f) override { pool_.pousser(std::move(f)); }
    // Runs main-thread tasks until arreter() is called; may be called again afterwards.
    void tourner();
    void arreter() { principal_.fermer(); }

  private:
    FileTaches principal_;
    Pool pool_;
};

// Headless runners: makes `appel` through `rep` from this thread, running the main-thread tasks
// until its outcome arrives.
inline Issue appeler_en_attendant(Repartiteur& rep, ExecuteurSimple& ex, Appel appel) {
    Issue fin;
    ex.sur_principal([&] {
        rep.appeler(std::move(appel), [&](Issue i) {
            fin = std::move(i);
            ex.arreter();
        });
    });
    ex.tourner();
    return fin;
}

}  // namespace cadre
