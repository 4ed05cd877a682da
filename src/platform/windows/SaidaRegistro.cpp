/*
 * Gives the log file's operations for a file that several processes share, holding no handle
 * between calls. Each write opens the path, appends and closes, so it reaches whatever file bears
 * the name at that moment, even after another process has turned it. Trava is a lock between
 * processes on a file of its own choosing by path; no other method here takes it, so measuring,
 * turning and writing form one step only while the caller holds it.
 */
#include "platform/SaidaRegistro.h"

#include <windows.h>

#include <cstdio>

#include "platform/Arquivos.h"
#include "platform/Registro.h"
#include "platform/Variaveis.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::registro {

namespace {

HANDLE alcaDe(std::intptr_t alca) {
    return reinterpret_cast<HANDLE>(alca);
}

// The file opened for appending, shared so that another process may turn it meanwhile;
// INVALID_HANDLE_VALUE when it cannot be opened or is no disk file.
HANDLE abrirParaAcrescentar(const std::string& caminho) {
    HANDLE alca = ::CreateFileW(windows::largo(caminho).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alca != INVALID_HANDLE_VALUE && ::GetFileType(alca) != FILE_TYPE_DISK) {
        ::CloseHandle(alca);
        alca = INVALID_HANDLE_VALUE;
    }
    return alca;
}

}  // namespace

// A trial opening: it creates the file if missing and records whether it can be written, but keeps
// nothing open.
void SaidaRegistro::abrir() {
    const HANDLE alca = abrirParaAcrescentar(caminho_);
    aberta_ = alca != INVALID_HANDLE_VALUE;
    if (aberta_) {
        ::CloseHandle(alca);
    }
}

// Read from the path, so it counts what other processes wrote too. A missing file or a folder
// gives no value, which differs from an empty file's 0.
std::optional<std::uint64_t> SaidaRegistro::tamanho() const {
    WIN32_FILE_ATTRIBUTE_DATA dados{};
    if (!::GetFileAttributesExW(windows::largo(caminho_).c_str(), GetFileExInfoStandard, &dados) ||
        (dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Without the cast the
    // shift would be undefined.
    return (static_cast<std::uint64_t>(dados.nFileSizeHigh) << 32) | dados.nFileSizeLow;
}

// Replaces an earlier file at the destination. A failed move is not reported: the log keeps its
// name and later writes go on in it.
void SaidaRegistro::girarPara(const std::string& destino) {
    ::MoveFileExW(windows::largo(caminho_).c_str(), windows::largo(destino).c_str(),
                  MOVEFILE_REPLACE_EXISTING);
}

void SaidaRegistro::escrever(std::string_view linha) {
    const HANDLE alca = abrirParaAcrescentar(caminho_);
    // Set again at each write, so a log that failed once recovers as soon as the path opens.
    aberta_ = alca != INVALID_HANDLE_VALUE;
    if (aberta_) {
        // A full disk or a lost folder: the program goes on without its log.
        DWORD escrito = 0;
        ::WriteFile(alca, linha.data(), static_cast<DWORD>(linha.size()), &escrito, nullptr);
        ::CloseHandle(alca);
    }
}

SaidaRegistro::Trava::Trava(const std::string& caminho)
    : alca_(reinterpret_cast<std::intptr_t>(
          ::CreateFileW(windows::largo(caminho).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    // Tries up to 1000 times with a pause of at least about a millisecond, so a stuck holder
    // delays the caller but cannot block it forever. After that obtida_ keeps its initial value
    // and the program goes on without the lock.
    for (int tentativa = 0; alcaDe(alca_) != INVALID_HANDLE_VALUE && tentativa < 1000;
         ++tentativa) {
        OVERLAPPED posicao{};
        // Locks the single byte at offset 0, which works even in an empty file, as a lock may lie
        // beyond the end.
        if (::LockFileEx(alcaDe(alca_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                         0, &posicao)) {
            obtida_ = true;
            return;
        }
        ::Sleep(1);
    }
}

SaidaRegistro::Trava::~Trava() {
    if (alcaDe(alca_) != INVALID_HANDLE_VALUE) {
        // Only a lock that was obtained is released, with the same offset and length; the handle
        // is closed either way.
        if (obtida_) {
            OVERLAPPED posicao{};
            ::UnlockFileEx(alcaDe(alca_), 0, 1, 0, &posicao);
        }
        ::CloseHandle(alcaDe(alca_));
    }
}

std::string carimbo() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    TIME_ZONE_INFORMATION fuso{};
    const DWORD modo = ::GetTimeZoneInformation(&fuso);
    // Minutes from local time to UTC, hence the inverted sign: 210 prints as -03:30.
    long vies = fuso.Bias + (modo == TIME_ZONE_ID_DAYLIGHT ? fuso.DaylightBias : fuso.StandardBias);
    const char sinal = vies > 0 ? '-' : '+';
    vies = vies < 0 ? -vies : vies;
    char texto[48];
    std::snprintf(texto, sizeof texto, "%04u-%02u-%02uT%02u:%02u:%02u.%03u%c%02ld:%02ld",
                  local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                  local.wMilliseconds, sinal, vies / 60, vies % 60);
    return texto;
}

std::string idProcesso() {
    return std::to_string(::GetCurrentProcessId());
}

const char* fimDeLinha() {
    return "\r\n";
}

bool criarPastaRegistro(const std::string& pasta) {
    // The second check makes a folder that already exists count as success.
    return arquivos::criarPasta(pasta) || arquivos::pastaExiste(pasta);
}

std::string pastaPadrao() {
    const auto local = variaveis::ler("LOCALAPPDATA");
    return local && !local->empty() ? arquivos::juntar(*local, "melkora") : std::string();
}

}  // namespace melkora::platform::registro
