// The Engine's thread: one thread owns the Engine and its mirror; messages run one at a time, in
// the order they were posted. A failure is the operation's error text and never reaches the host.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moteur/src/moteur.hpp"

namespace kv {

class FilMoteur {
  public:
    explicit FilMoteur(moteur::Options o = {});
    ~FilMoteur();
    FilMoteur(const FilMoteur&) = delete;
    FilMoteur& operator=(const FilMoteur&) = delete;

    // Posts a call; the future gives its outcome once the Engine thread has run it.
    std::future<moteur::Moteur::Issue> poster(std::string op, std::vector<boost::json::value> args);
    // Posts and waits.
    moteur::Moteur::Issue appeler(std::string op, std::vector<boost::json::value> args);

    // The process's Engine thread, started on first use.
    static FilMoteur& global();

  private:
    struct Message {
        std::string op;
        std::vector<boost::json::value> args;
        std::promise<moteur::Moteur::Issue> reponse;
    };
    void boucle(moteur::Options o);

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Message> file_;
    bool fin_ = false;
    std::thread fil_;
};

}  // namespace kv
