/*
 * Keeps one log file open and appends a stamped line for each message its level lets through.
 * Building an Arquivo creates the folder, opens the file and makes its Estado current in a
 * process-wide Global, where registrar finds it. The mutex there covers both the current pointer
 * and the writes, so lines from several threads never mix. With no current log, or one that could
 * not be opened, messages are dropped silently.
 */
#include "platform/Registro.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

#include "platform/Arquivos.h"
#include "platform/Variaveis.h"
#include "platform/windows/Largo.h"

namespace melkora::platform::registro {

namespace {

const char* const kNomeArquivo = "melkoraAssistente.log";

// The one open log of the process; a line is written whole under the lock.
struct Global {
    std::mutex mutex;
    Arquivo::Estado* estado = nullptr;
};

Global& global() {
    static Global g;
    return g;
}

// Local time with milliseconds and the offset: 2026-12-14T10:50:01.123-03:00.
std::string carimbo() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    TIME_ZONE_INFORMATION fuso{};
    const DWORD modo = ::GetTimeZoneInformation(&fuso);
    // The bias is what must be added to local time to reach UTC, so the printed sign is its
    // opposite: 180 gives -03:00 and -330 gives +05:30.
    long vies = fuso.Bias + (modo == TIME_ZONE_ID_DAYLIGHT ? fuso.DaylightBias : fuso.StandardBias);
    const char sinal = vies > 0 ? '-' : '+';
    vies = vies < 0 ? -vies : vies;
    char texto[48];
    std::snprintf(texto, sizeof texto, "%04u-%02u-%02uT%02u:%02u:%02u.%03u%c%02ld:%02ld",
                  local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                  local.wMilliseconds, sinal, vies / 60, vies % 60);
    return texto;
}

// Creates missing parents first, by recursion, stopping at an empty parent or one equal to the
// folder itself. A parent's failure is ignored because the last step decides the result; an empty
// path gives false.
bool criarPastas(const std::string& pasta) {
    if (pasta.empty() || arquivos::pastaExiste(pasta)) {
        return !pasta.empty();
    }
    const std::string pai = arquivos::pastaDe(pasta);
    if (!pai.empty() && pai != pasta) {
        criarPastas(pai);
    }
    return arquivos::criarPasta(pasta) || arquivos::pastaExiste(pasta);
}

}  // namespace

struct Arquivo::Estado {
    std::string caminho;
    Nivel nivel;
    std::uint64_t limite;
    HANDLE alca = INVALID_HANDLE_VALUE;

    void abrir() {
        alca = ::CreateFileW(windows::largo(caminho).c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (alca != INVALID_HANDLE_VALUE && ::GetFileType(alca) != FILE_TYPE_DISK) {
            fechar();
        }
    }

    void fechar() {
        if (alca != INVALID_HANDLE_VALUE) {
            ::CloseHandle(alca);
            alca = INVALID_HANDLE_VALUE;
        }
    }

    // A line that exactly fills the limit still fits: with a limit of 1000 and 950 bytes in the
    // file, 50 more stay and 51 turn it.
    void girarSePreciso(std::size_t tamanhoLinha) {
        LARGE_INTEGER tamanho{};
        if (alca == INVALID_HANDLE_VALUE || !::GetFileSizeEx(alca, &tamanho) ||
            static_cast<std::uint64_t>(tamanho.QuadPart) + tamanhoLinha <= limite) {
            return;
        }
        // An open handle would follow the renamed file, so the path is opened anew. If the move
        // fails, the same file is reopened and grows past the limit.
        fechar();
        ::MoveFileExW(windows::largo(caminho).c_str(), windows::largo(caminho + ".1").c_str(),
                      MOVEFILE_REPLACE_EXISTING);
        abrir();
    }

    void escrever(const std::string& linha) {
        girarSePreciso(linha.size());
        DWORD escrito = 0;
        if (alca != INVALID_HANDLE_VALUE) {
            // A full disk or a lost folder: the program goes on without its log.
            ::WriteFile(alca, linha.data(), static_cast<DWORD>(linha.size()), &escrito, nullptr);
        }
    }
};

void registrar(Nivel nivel, std::string_view texto) {
    Global& g = global();
    // Held from the level check to the write, so stamps follow the order of the lines and the
    // destructor cannot close the state meanwhile.
    std::lock_guard trava(g.mutex);
    if (g.estado == nullptr || nivel > g.estado->nivel) {
        return;
    }
    std::string linha =
        carimbo() + " [" + std::to_string(::GetCurrentProcessId()) + "] " + nomeNivel(nivel) + " ";
    acrescentarTexto(linha, texto);
    linha += "\r\n";
    g.estado->escrever(linha);
}

std::string pastaPadrao() {
    const auto local = variaveis::ler("LOCALAPPDATA");
    return local && !local->empty() ? arquivos::juntar(*local, "melkora") : std::string();
}

Arquivo::Arquivo(const std::string& pasta, Nivel nivel, std::uint64_t limite)
    : caminho_(arquivos::juntar(pasta, kNomeArquivo)),
      estado_(std::make_unique<Estado>(Estado{caminho_, nivel, limite})) {
    if (criarPastas(pasta)) {
        estado_->abrir();
    }
    Global& g = global();
    std::lock_guard trava(g.mutex);
    g.estado = estado_.get();
}

Arquivo::~Arquivo() {
    Global& g = global();
    std::lock_guard trava(g.mutex);
    // A newer Arquivo may have taken over; its log then stays current.
    if (g.estado == estado_.get()) {
        g.estado = nullptr;
    }
    estado_->fechar();
}

bool Arquivo::aberto() const {
    return estado_->alca != INVALID_HANDLE_VALUE;
}

}  // namespace melkora::platform::registro
