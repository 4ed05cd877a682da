#include "platform/firebird/Vigilancia.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

namespace melkora::fb {

// Enlace

namespace {

// How often a cut is repeated while the call still waits: an attach that gives up one address
// may go on to the next one with a new socket.
constexpr std::chrono::milliseconds kRepeticaoCorte{250};

}  // namespace

Enlace::Enlace(std::chrono::milliseconds limite) : limite_(limite) {
    try {
        vigia_ = std::thread([this] { vigiar(); });
    } catch (const std::system_error&) {
        // no thread to spare: calls go on without a limit
    }
}

Enlace::~Enlace() {
    if (!vigia_.joinable()) {
        return;
    }
    {
        std::lock_guard trava(mutex_);
        terminado_ = true;
    }
    sinal_.notify_one();
    vigia_.join();
}

void Enlace::anexado(std::function<void()> abortar) {
    std::vector<platform::Soquete> soquetes = antes_.novos();
    for (const platform::Soquete& soquete : soquetes) {
        soquete.detectarQueda();
    }
    std::lock_guard trava(mutex_);
    soquetes_ = std::move(soquetes);
    abortar_ = std::move(abortar);
    anexado_ = true;
}

void Enlace::armar(std::chrono::milliseconds limite) {
    bool acordar = false;
    {
        std::lock_guard trava(mutex_);
        armado_ = true;
        prazo_ = std::chrono::steady_clock::now() + limite;
        acordar = prazo_ < aguardado_;
    }
    // A watchdog asleep until an earlier deadline wakes by itself and finds this one.
    if (acordar) {
        sinal_.notify_one();
    }
}

void Enlace::desarmar() {
    std::lock_guard trava(mutex_);
    armado_ = false;
}

void Enlace::vigiar() {
    std::unique_lock trava(mutex_);
    while (!terminado_) {
        if (!armado_) {
            aguardado_ = std::chrono::steady_clock::time_point::max();
            sinal_.wait(trava);
            continue;
        }
        aguardado_ = prazo_;
        const bool mudou = sinal_.wait_until(
            trava, aguardado_, [&] { return terminado_ || !armado_ || prazo_ != aguardado_; });
        if (mudou) {
            continue;
        }
        prazo_ = std::chrono::steady_clock::now() + kRepeticaoCorte;
        // Cut without the lock: a client's abort may wait for the call it aborts, whose end
        // disarms the watchdog under this lock.
        const bool anexado = anexado_;
        std::function<void()> abortar = abortar_;
        std::vector<platform::Soquete> soquetes = soquetes_;
        trava.unlock();
        cortar(anexado, abortar, std::move(soquetes));
        trava.lock();
    }
}

void Enlace::cortar(bool anexado, const std::function<void()>& abortar,
                    std::vector<platform::Soquete> soquetes) noexcept {
    cortado_ = true;
    if (anexado && abortar) {
        abortar();
        return;
    }
    if (!anexado) {
        try {
            soquetes = antes_.novos();
        } catch (const std::exception&) {
            return;  // tried again shortly
        }
    }
    for (const platform::Soquete& soquete : soquetes) {
        soquete.interromper();
    }
}

Enlace::Espera::Espera(Enlace* enlace)
    : Espera(enlace, enlace != nullptr ? enlace->limite_ : std::chrono::milliseconds{}) {}

Enlace::Espera::Espera(Enlace* enlace, std::chrono::milliseconds limite) : enlace_(enlace) {
    if (enlace_ != nullptr && enlace_->profundidade_++ == 0 && enlace_->vigia_.joinable()) {
        enlace_->armar(limite);
        armou_ = true;
    }
}

Enlace::Espera::~Espera() {
    if (enlace_ == nullptr) {
        return;
    }
    --enlace_->profundidade_;
    if (armou_) {
        enlace_->desarmar();
    }
}

}  // namespace melkora::fb
