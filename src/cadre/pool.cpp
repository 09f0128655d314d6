/*
 * Runs tasks through a queue guarded by a mutex and a condition variable. Pool threads loop on
 * prendre until the queue is closed and empty. ExecuteurSimple drains its own queue on whichever
 * thread calls tourner.
 */
#include "cadre/pool.hpp"

#include <pthread.h>

namespace cadre {

void FileTaches::pousser(std::function<void()> f) {
    {
        std::lock_guard l(m_);
        taches_.push_back(std::move(f));
    }
    cv_.notify_one();
}

bool FileTaches::prendre(std::function<void()>& f) {
    std::unique_lock l(m_);
    // Tasks still queued when fermer is called are still handed out. prendre returns false only
    // once the queue is both closed and empty.
    cv_.wait(l, [&] { return ferme_ || !taches_.empty(); });
    if (taches_.empty()) return false;
    f = std::move(taches_.front());
    taches_.pop_front();
    return true;
}

void FileTaches::fermer() {
    {
        std::lock_guard l(m_);
        ferme_ = true;
    }
    cv_.notify_all();
}

Pool::Pool(unsigned fils, std::string nom) {
    for (unsigned i = 0; i < fils; ++i) {
        fils_.emplace_back([this, nom] {
            // Linux limits thread names to 15 bytes plus the terminator, and a longer name makes
            // this call fail.
            pthread_setname_np(pthread_self(), nom.substr(0, 15).c_str());
            std::function<void()> f;
            while (file_.prendre(f)) {
                f();
                // The task is dropped before waiting again, so its captures are freed now rather
                // than when the next task arrives.
                f = nullptr;
            }
        });
    }
}

// Closing lets the workers finish every queued task before the joins return.
Pool::~Pool() {
    file_.fermer();
    for (auto& t : fils_) t.join();
}

void FileTaches::rouvrir() {
    std::lock_guard l(m_);
    ferme_ = false;
}

void ExecuteurSimple::tourner() {
    std::function<void()> f;
    while (principal_.prendre(f)) {
        f();
        f = nullptr;
    }
    // The queue is reopened so that a later tourner waits for tasks again instead of returning at
    // once.
    principal_.rouvrir();
}

}  // namespace cadre
