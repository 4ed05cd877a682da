/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback on a dedicated thread, then forces the process
 * to end if it is still running after a deadline. bloquear has to run before other threads start,
 * since they inherit the mask and an unblocked one could take the signal with its default action.
 */
#include "platform/Sinais.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/Registro.h"

namespace melkora::platform {

namespace {

sigset_t conjuntoSinais() {
    sigset_t conjunto;
    sigemptyset(&conjunto);
    sigaddset(&conjunto, SIGTERM);
    sigaddset(&conjunto, SIGINT);
    sigaddset(&conjunto, SIGHUP);
    return conjunto;
}

}  // namespace

void EsperaSinais::bloquear() {
    const sigset_t conjunto = conjuntoSinais();
    pthread_sigmask(SIG_BLOCK, &conjunto, nullptr);
}

EsperaSinais::EsperaSinais(std::function<void()> aoReceber, std::chrono::milliseconds prazo)
    : aoReceber_(std::move(aoReceber)), prazo_(prazo) {
    bloquear();
    thread_ = std::thread([this] { esperar(); });
}

EsperaSinais::~EsperaSinais() {
    // Set before the signal is sent, so the woken thread returns without calling aoReceber_.
    terminando_ = true;
    // Wakes the thread from its wait; the signal is blocked, so it does nothing else.
    pthread_kill(thread_.native_handle(), SIGHUP);
    thread_.join();
}

void EsperaSinais::esperar() {
    const sigset_t conjunto = conjuntoSinais();
    int sinal = 0;
    if (sigwait(&conjunto, &sinal) != 0 || terminando_) {
        return;
    }
    aoReceber_();

    // The end must come within the deadline; a second signal does not wait for it.
    using namespace std::chrono;
    const auto limite = steady_clock::now() + prazo_;
    for (auto resta = prazo_; resta.count() > 0 && !terminando_;
         resta = duration_cast<milliseconds>(limite - steady_clock::now())) {
        const timespec espera{static_cast<time_t>(resta.count() / 1000),
                              static_cast<long>(resta.count() % 1000) * 1000000};
        // A second signal or the end of the wait leaves the loop; only EINTR goes round again,
        // with the time that remains.
        if (sigtimedwait(&conjunto, nullptr, &espera) >= 0 || errno != EINTR) {
            break;
        }
    }
    if (!terminando_) {
        registro::aviso("o programa não terminou a tempo depois do sinal: encerrado à força");
        _exit(0);
    }
}

}  // namespace melkora::platform
