/*
 * Confines every Engine call to one dedicated thread. poster queues a message carrying a promise
 * under m_ and wakes the thread. boucle builds the Engine once, then takes messages in posting
 * order and fulfils each promise with that call's outcome. appeler blocks the caller on the
 * future. The destructor raises fin_ and joins, and messages still queued are run before the loop
 * returns.
 */
#include "moteur_hote/fil_moteur.hpp"

#include <pthread.h>

namespace kv {

FilMoteur::FilMoteur(moteur::Options o) {
    fil_ = std::thread([this, o = std::move(o)]() mutable { boucle(std::move(o)); });
}

FilMoteur::~FilMoteur() {
    {
        std::lock_guard l(m_);
        fin_ = true;
    }
    cv_.notify_all();
    if (fil_.joinable()) fil_.join();
}

std::future<moteur::Moteur::Issue> FilMoteur::poster(std::string op,
                                                     std::vector<boost::json::value> args) {
    Message msg{std::move(op), std::move(args), {}};
    auto f = msg.reponse.get_future();
    {
        std::lock_guard l(m_);
        file_.push_back(std::move(msg));
    }
    cv_.notify_one();
    return f;
}

moteur::Moteur::Issue FilMoteur::appeler(std::string op, std::vector<boost::json::value> args) {
    return poster(std::move(op), std::move(args)).get();
}

void FilMoteur::boucle(moteur::Options o) {
    pthread_setname_np(pthread_self(), "kestrava-moteur");
    // The Engine is built on its own thread: nothing of it is ever touched elsewhere.
    std::unique_ptr<moteur::Moteur> m;
    std::string echec;
    // If construction throws, the text is kept and every later call gets it back as its error.
    try {
        m = std::make_unique<moteur::Moteur>(std::move(o));
    } catch (const std::exception& e) {
        echec = e.what();
    }
    for (;;) {
        Message msg;
        {
            std::unique_lock l(m_);
            cv_.wait(l, [&] { return fin_ || !file_.empty(); });
            // The loop returns only once fin_ is set and the queue is empty, so no posted future
            // is left without a value.
            if (file_.empty()) return;
            msg = std::move(file_.front());
            file_.pop_front();
        }
        moteur::Moteur::Issue issue;
        if (m) {
            issue = m->appeler(msg.op, msg.args);
        } else {
            issue.erreur = echec;
        }
        msg.reponse.set_value(std::move(issue));
    }
}

FilMoteur& FilMoteur::global() {
    // A function-local static is built once, thread-safely, on first use.
    static FilMoteur f;
    return f;
}

}  // namespace kv
