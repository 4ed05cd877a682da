#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Soquetes.h"

// Internal to the Firebird layer: the watchdog of a remote attachment's calls. The client library
// puts no time limit on calls over an established attachment, nor on the attach once the server
// has taken the connection (its connect time-out covers only the first answer), so a server that
// went silent would block a call for hours.
namespace melkora::fb {

// The link of a remote attachment and its watchdog: a thread that sleeps until one call on the
// attachment has waited longer than its limit, and then cuts the link, so that the call fails
// on the caller's thread instead of blocking. Once attached, the cut is the client's own abort
// of the attachment (fb_cancel_operation with fb_cancel_abort, which closes its link), where
// the client has it; otherwise, and while the attach itself waits, the watchdog shuts the
// process's new TCP sockets down (where the system shows them to the process: elsewhere a
// client without the abort keeps only its connect time-out). The calls themselves stay on the
// caller's thread.
class Enlace {
public:
    // Notes the sockets already open: until anexado(), the link is any TCP socket the process
    // opens afterwards (the attach in progress).
    explicit Enlace(std::chrono::milliseconds limite);
    ~Enlace();
    Enlace(const Enlace&) = delete;
    Enlace& operator=(const Enlace&) = delete;

    // After a successful attach: the link is the TCP sockets opened since construction; a link
    // that is gone at TCP level is detected from now on. `abortar`, when given, cuts the link
    // from the watchdog's thread instead.
    void anexado(std::function<void()> abortar = {});
    // Once true, every call over the link fails: the attachment is lost.
    bool cortado() const { return cortado_; }

    // While alive, one call on the attachment is watched: with the enlace's limit, or with its
    // own. Nested waits are part of the outer one. nullptr watches nothing (embedded).
    class Espera {
    public:
        explicit Espera(Enlace* enlace);
        Espera(Enlace* enlace, std::chrono::milliseconds limite);
        ~Espera();
        Espera(const Espera&) = delete;
        Espera& operator=(const Espera&) = delete;

    private:
        Enlace* enlace_;
        bool armou_ = false;
    };

private:
    void armar(std::chrono::milliseconds limite);
    void desarmar();
    void vigiar();
    void cortar(bool anexado, const std::function<void()>& abortar,
                std::vector<platform::Soquete> soquetes) noexcept;

    std::chrono::milliseconds limite_;
    platform::SoquetesAbertos antes_;
    int profundidade_ = 0;  // nested waits, on the caller's thread only
    std::atomic<bool> cortado_{false};

    std::mutex mutex_;
    std::condition_variable sinal_;
    std::vector<platform::Soquete> soquetes_;
    std::function<void()> abortar_;
    bool anexado_ = false;
    bool armado_ = false;
    bool terminado_ = false;
    std::chrono::steady_clock::time_point prazo_;
    // The deadline the watchdog sleeps until: arming for an earlier one must wake it.
    std::chrono::steady_clock::time_point aguardado_ = std::chrono::steady_clock::time_point::max();
    std::thread vigia_;
};

}  // namespace melkora::fb
