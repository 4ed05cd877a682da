/*
 * Wraps dlopen() and its companions: construction opens the library or throws with the loader's
 * message, and destruction closes it unless manter was called before.
 */
#include "platform/Biblioteca.h"

#include <dlfcn.h>
#include <link.h>

#include <stdexcept>

namespace melkora::platform {

struct Biblioteca::Estado {
    void* alca = nullptr;
    bool manter = false;
};

Biblioteca::Biblioteca(const std::string& nome) {
    // RTLD_NOW makes an unresolved function fail here and not at a later call; RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded afterwards.
    void* alca = ::dlopen(nome.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (alca == nullptr) {
        const char* erro = ::dlerror();
        throw std::runtime_error(erro != nullptr ? erro : "dlopen");
    }
    estado_ = std::make_unique<Estado>(Estado{alca});
}

Biblioteca::~Biblioteca() {
    // A moved-from object has no state left, and so nothing to close.
    if (estado_ && !estado_->manter) {
        ::dlclose(estado_->alca);
    }
}

Biblioteca::Biblioteca(Biblioteca&& outra) noexcept = default;

Biblioteca::Biblioteca(std::unique_ptr<Estado> estado) : estado_(std::move(estado)) {}

std::string Biblioteca::arquivo() const {
    link_map* mapa = nullptr;
    if (::dlinfo(estado_->alca, RTLD_DI_LINKMAP, &mapa) != 0 || mapa == nullptr ||
        mapa->l_name == nullptr) {
        return "";
    }
    return mapa->l_name;
}

void* Biblioteca::simbolo(const char* nome) const {
    return ::dlsym(estado_->alca, nome);
}

void Biblioteca::manter() {
    estado_->manter = true;
}

std::string nomeBibliotecaFirebird() {
    return "libfbclient.so.2";
}

Biblioteca carregarClienteFirebird() {
    return Biblioteca(nomeBibliotecaFirebird());
}

}  // namespace melkora::platform
