/*
 * Loads DLLs and holds each module in an owner that frees it on destruction unless told to keep
 * it. The constructor and the Firebird search share one loading function, which silences the
 * system's dialogs and turns a failure into text. The PE header is read to tell 32-bit files from
 * 64-bit ones, so that a mismatch gets a message naming both sides. The Firebird search throws
 * BibliotecaInutilizavel when files were found but none could be used, and a plain runtime_error
 * when there was no file.
 */
#include "platform/Biblioteca.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/Arquivos.h"
#include "platform/windows/MensagemErro.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform {

namespace {

// Pointer width of this build: 8 bytes give 64, 4 bytes give 32.
constexpr int kBitsPrograma = sizeof(void*) * 8;

// 32 or 64 from the Machine field of a PE file's header; 0 when it is no PE file of x86.
int bitsDoArquivo(const std::string& caminho) {
    std::ifstream arquivo(std::filesystem::path(windows::largo(caminho)), std::ios::binary);
    // Reads one value at an absolute offset, taking its size from the variable's type; a missing
    // file or a short read gives false.
    auto ler = [&](std::streamoff posicao, auto& valor) {
        arquivo.seekg(posicao);
        return static_cast<bool>(arquivo.read(reinterpret_cast<char*>(&valor), sizeof valor));
    };
    std::uint16_t mz = 0;
    std::uint32_t cabecalho = 0;
    std::uint32_t pe = 0;
    std::uint16_t maquina = 0;
    // The order matters, as each read needs the one before. 0x5A4D is "MZ" read as little-endian,
    // the field at 0x3C holds the offset of the PE signature, and Machine follows that signature's
    // 4 bytes. With 0x80 at 0x3C, the signature is read at 0x80 and Machine at 0x84.
    if (!ler(0, mz) || mz != 0x5A4D || !ler(0x3C, cabecalho) || !ler(cabecalho, pe) ||
        pe != 0x00004550 || !ler(cabecalho + 4, maquina)) {
        return 0;
    }
    switch (maquina) {
        case 0x014C:  // IMAGE_FILE_MACHINE_I386
            return 32;
        case 0x8664:  // IMAGE_FILE_MACHINE_AMD64
            return 64;
        default:
            return 0;
    }
}

std::string outraBitness(const std::string& caminho, int bits) {
    return "o cliente " + caminho + " é de " + std::to_string(bits) + " bits e este programa de " +
           std::to_string(kBitsPrograma) + " bits: use melkoraAssistente de " +
           std::to_string(bits) + " bits";
}

std::string motivo(const std::string& caminho, DWORD erro) {
    std::string texto = windows::mensagemErro(erro);
    // Windows gives this code for a wrong bitness and for a damaged file alike, so the header
    // decides the wording; an unknown or equal bitness gets the general hint.
    if (erro == ERROR_BAD_EXE_FORMAT) {
        const int bits = bitsDoArquivo(caminho);
        texto += bits != 0 && bits != kBitsPrograma
                     ? "; " + outraBitness(caminho, bits)
                     : "; a biblioteca precisa ser de " + std::to_string(kBitsPrograma) +
                           " bits, como o programa";
    }
    return texto;
}

// No dialog box of the system's when a library or what it needs cannot be loaded.
HMODULE carregar(const std::string& caminho, DWORD opcoes, std::string& erro) {
    DWORD anterior = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &anterior);
    HMODULE modulo = ::LoadLibraryExW(windows::largo(caminho).c_str(), nullptr, opcoes);
    // Taken before the error mode is restored, since another system call may overwrite the
    // thread's last error.
    const DWORD codigo = ::GetLastError();
    ::SetThreadErrorMode(anterior, nullptr);
    if (modulo == nullptr) {
        erro = motivo(caminho, codigo);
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
    // A separator makes the name a path: that file alone is tried, with no fallback to the usual
    // search.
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
            // Keeps both reasons, since the copy beside the program may be the one meant to load.
            // When the second load worked this text goes unused, as erro is read only for a null
            // module.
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
    // A moved-from object has no state left, so the module is freed once, by its last owner.
    if (estado_ && !estado_->manter) {
        ::FreeLibrary(estado_->modulo);
    }
}

Biblioteca::Biblioteca(Biblioteca&& outra) noexcept = default;

Biblioteca::Biblioteca(std::unique_ptr<Estado> estado) : estado_(std::move(estado)) {}

std::string Biblioteca::arquivo() const {
    // 32768 characters cover the longest path Windows accepts, so the name is not cut short.
    std::vector<wchar_t> caminho(32768);
    const DWORD tamanho =
        ::GetModuleFileNameW(estado_->modulo, caminho.data(), static_cast<DWORD>(caminho.size()));
    return tamanho == 0 ? std::string() : windows::utf8(std::wstring(caminho.data(), tamanho));
}

// Null when the library exports no such name. The address is good only while the module stays
// loaded, which manter extends beyond this object's life.
void* Biblioteca::simbolo(const char* nome) const {
    return reinterpret_cast<void*>(::GetProcAddress(estado_->modulo, nome));
}

void Biblioteca::manter() {
    estado_->manter = true;
}

std::string nomeBibliotecaFirebird() {
    return "fbclient.dll";
}

// By full path, as the ERP's components load it from their folders; what the client needs
// beside it (its runtime, zlib, ICU) is found in its own folder and the system's, never in the
// current folder.
Biblioteca carregarClienteFirebird() {
    const std::string pastaPrograma = arquivos::pastaDe(arquivos::caminhoExecutavel());
    std::vector<wchar_t> sistema(MAX_PATH + 1);
    const UINT tamanho = ::GetSystemDirectoryW(sistema.data(), static_cast<UINT>(sistema.size()));
    // GetSystemDirectoryW returns 0 on failure and the needed size when the buffer is too small;
    // both become an empty string here, and the loop below skips an empty folder.
    const std::string pastaSistema =
        windows::utf8(std::wstring(sistema.data(), tamanho < sistema.size() ? tamanho : 0));
    std::string bitnessErrada;
    std::vector<std::string> motivos;
    // The name is the outer loop, so fbclient.dll is tried in both folders before gds32.dll is
    // tried in either; the first that loads wins.
    for (const char* nome : {"fbclient.dll", "gds32.dll"}) {
        for (const std::string& pasta : {pastaPrograma, pastaSistema}) {
            if (pasta.empty()) {
                continue;
            }
            const std::string caminho = arquivos::juntar(pasta, nome);
            if (!arquivos::arquivoExiste(caminho)) {
                continue;
            }
            // Only the first mismatch is kept for the message, and the search goes on, since a
            // later candidate may fit. A file of unknown bitness (0) is still tried, so that the
            // loader gives the reason.
            if (const int bits = bitsDoArquivo(caminho); bits != 0 && bits != kBitsPrograma) {
                if (bitnessErrada.empty()) {
                    bitnessErrada = outraBitness(caminho, bits);
                }
                continue;
            }
            std::string erro;
            HMODULE modulo = carregar(
                caminho, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32, erro);
            if (modulo != nullptr) {
                return Biblioteca(std::make_unique<Biblioteca::Estado>(Biblioteca::Estado{modulo}));
            }
            motivos.push_back(caminho + ": " + erro);
        }
    }
    // A bitness mismatch takes precedence: the load failures gathered in motivos are then left out
    // of the message.
    if (!bitnessErrada.empty()) {
        throw BibliotecaInutilizavel(bitnessErrada);
    }
    if (!motivos.empty()) {
        std::string texto;
        for (const std::string& motivo : motivos) {
            texto += (texto.empty() ? "" : "; ") + motivo;
        }
        throw BibliotecaInutilizavel(texto);
    }
    throw std::runtime_error("fbclient.dll e gds32.dll não estão em " + pastaPrograma + " nem em " +
                             pastaSistema);
}

}  // namespace melkora::platform
