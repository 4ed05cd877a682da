#include "platform/SaidaRegistro.h"

#include <windows.h>

#include <cstdio>

#include "platform/Arquivos.h"
#include "platform/Registro.h"
#include "platform/Variaveis.h"
#include "platform/windows/Largo.h"

namespace melkora::platform::registro {

namespace {

HANDLE alcaDe(std::intptr_t alca) {
    return reinterpret_cast<HANDLE>(alca);
}

}  // namespace

void SaidaRegistro::abrir() {
    HANDLE alca = ::CreateFileW(windows::largo(caminho_).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    alca_ = reinterpret_cast<std::intptr_t>(alca);
    if (alca != INVALID_HANDLE_VALUE && ::GetFileType(alca) != FILE_TYPE_DISK) {
        fechar();
    }
}

void SaidaRegistro::fechar() {
    if (aberta()) {
        ::CloseHandle(alcaDe(alca_));
        alca_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    }
}

bool SaidaRegistro::aberta() const {
    return alcaDe(alca_) != INVALID_HANDLE_VALUE;
}

std::optional<std::uint64_t> SaidaRegistro::tamanho() const {
    LARGE_INTEGER tamanho{};
    if (!aberta() || !::GetFileSizeEx(alcaDe(alca_), &tamanho)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(tamanho.QuadPart);
}

void SaidaRegistro::girarPara(const std::string& destino) {
    fechar();
    ::MoveFileExW(windows::largo(caminho_).c_str(), windows::largo(destino).c_str(),
                  MOVEFILE_REPLACE_EXISTING);
    abrir();
}

void SaidaRegistro::escrever(std::string_view linha) {
    DWORD escrito = 0;
    if (aberta()) {
        // A full disk or a lost folder: the program goes on without its log.
        ::WriteFile(alcaDe(alca_), linha.data(), static_cast<DWORD>(linha.size()), &escrito,
                    nullptr);
    }
}

std::string carimbo() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    TIME_ZONE_INFORMATION fuso{};
    const DWORD modo = ::GetTimeZoneInformation(&fuso);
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
    return arquivos::criarPasta(pasta) || arquivos::pastaExiste(pasta);
}

std::string pastaPadrao() {
    const auto local = variaveis::ler("LOCALAPPDATA");
    return local && !local->empty() ? arquivos::juntar(*local, "melkora") : std::string();
}

}  // namespace melkora::platform::registro
