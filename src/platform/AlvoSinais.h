#pragma once

#include <mutex>

namespace melkora::platform {

// The user interface that a request to end from outside (a signal, a console event) reaches,
// while it exists. The request comes on another thread; the interface is set and cleared on the
// GUI thread.
template <typename InterfaceUsuario>
class AlvoSinais {
public:
    void pedirEncerramento() {
        std::lock_guard trava(mutex_);
        if (ui_ != nullptr) {
            ui_->pedirEncerramento();
        }
    }

    // Points the requests at `ui` for the life of the object.
    class Ligacao {
    public:
        Ligacao(AlvoSinais& alvo, InterfaceUsuario& ui) : alvo_(alvo) { alvo_.definir(&ui); }
        ~Ligacao() { alvo_.definir(nullptr); }
        Ligacao(const Ligacao&) = delete;
        Ligacao& operator=(const Ligacao&) = delete;

    private:
        AlvoSinais& alvo_;
    };

private:
    void definir(InterfaceUsuario* ui) {
        std::lock_guard trava(mutex_);
        ui_ = ui;
    }

    std::mutex mutex_;
    InterfaceUsuario* ui_ = nullptr;
};

}  // namespace melkora::platform
