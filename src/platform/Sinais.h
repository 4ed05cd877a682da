#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace melkora::platform {

// The requests to end that come from outside the program (SIGTERM, SIGINT, SIGHUP on Linux).
// The Firebird client installs handlers of its own that would turn them into a "connection
// shutdown" error; so the signals are blocked in every thread from the start and taken by a
// thread of this object, which hands them on and makes sure the process really ends. On Windows
// the console's events (Ctrl-C, Ctrl-Break, close, logoff, shutdown) come the same way, on a
// thread the system starts for them, and so does the session's end while the GUI thread is too
// busy to read its messages: a hidden window on this object's thread answers it.
class EsperaSinais {
public:
    // Must run first in main(), before any thread exists: threads inherit the blocked set.
    static void bloquear();

    // `aoReceber` runs on the waiting thread at the first signal and must only pass the
    // request on. If the process has not ended `prazo` later (stuck in a call that cannot be
    // interrupted), or at a second signal, it ends at once with exit code 0.
    EsperaSinais(std::function<void()> aoReceber, std::chrono::milliseconds prazo);
    ~EsperaSinais();
    EsperaSinais(const EsperaSinais&) = delete;
    EsperaSinais& operator=(const EsperaSinais&) = delete;

private:
    void esperar();

    std::function<void()> aoReceber_;
    std::chrono::milliseconds prazo_;
    std::atomic<bool> terminando_ = false;
    std::thread thread_;
};

}  // namespace melkora::platform
