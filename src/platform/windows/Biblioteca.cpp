#include "platform/Biblioteca.h"

#include <windows.h>

#include <stdexcept>

#include "platform/Arquivos.h"
#include "platform/windows/Largo.h"

namespace melkora::platform {

namespace {

std::string motivo(DWORD erro) {
    std::string texto = windows::mensagemErro(erro);
    if (erro == ERROR_BAD_EXE_FORMAT) {
        texto += "; a biblioteca precisa ser de 64 bits, como o programa";
    }
    return texto;
}

// No dialog box of the system's when a library or what it needs cannot be loaded.
HMODULE carregar(const std::string& caminho, DWORD opcoes, std::string& erro) {
    DWORD anterior = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &anterior);
    HMODULE modulo = ::LoadLibraryExW(windows::largo(caminho).c_str(), nullptr, opcoes);
    const DWORD codigo = ::GetLastError();
    ::SetThreadErrorMode(anterior, nullptr);
    if (modulo == nullptr) {
        erro = motivo(codigo);
    }
    return modulo;
}

}  // namespace

struct Biblioteca::Estado {
    HMODULE modulo = nullptr;
    bool manter = false;
};

// A bare name: the program's folder first, by full path (the libraries it needs are then found
// beside it), then the system's usual search.
Biblioteca::Biblioteca(const std::string& nome) {
    HMODULE modulo = nullptr;
    std::string erro;
    if (nome.find_first_of("/\\") != std::string::npos) {
        modulo = carregar(nome, LOAD_WITH_ALTERED_SEARCH_PATH, erro);
    } else {
        const std::string aoLado =
            arquivos::juntar(arquivos::pastaDe(arquivos::caminhoExecutavel()), nome);
        std::string erroAoLado;
        if (arquivos::arquivoExiste(aoLado)) {
            modulo = carregar(aoLado, LOAD_WITH_ALTERED_SEARCH_PATH, erroAoLado);
        }
        if (modulo == nullptr) {
            modulo = carregar(nome, 0, erro);
            if (!erroAoLado.empty()) {
                erro = aoLado + ": " + erroAoLado + "; " + nome + ": " + erro;
            }
        }
    }
    if (modulo == nullptr) {
        throw std::runtime_error(erro);
    }
    estado_ = std::make_unique<Estado>(Estado{modulo});
}

Biblioteca::~Biblioteca() {
    if (estado_ && !estado_->manter) {
        ::FreeLibrary(estado_->modulo);
    }
}

Biblioteca::Biblioteca(Biblioteca&& outra) noexcept = default;

void* Biblioteca::simbolo(const char* nome) const {
    return reinterpret_cast<void*>(::GetProcAddress(estado_->modulo, nome));
}

void Biblioteca::manter() {
    estado_->manter = true;
}

std::string nomeBibliotecaFirebird() {
    return "fbclient.dll";
}

}  // namespace melkora::platform
