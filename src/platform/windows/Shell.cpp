#include "platform/Shell.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "platform/windows/AmbienteFilho.h"
#include "platform/windows/Largo.h"

namespace melkora::platform {

void ShellSistema::abrir(const std::string& caminho) {
    const std::wstring arquivo = windows::largo(caminho);
    SHELLEXECUTEINFOW pedido{};
    pedido.cbSize = sizeof pedido;
    // Waits until the program was started, so our variables are back only after it took its
    // environment.
    pedido.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    pedido.lpVerb = L"open";
    pedido.lpFile = arquivo.c_str();
    pedido.nShow = SW_SHOWNORMAL;
    const windows::SemVariaveisProprias semVariaveis;
    ::ShellExecuteExW(&pedido);
}

// The arguments go to the program as one command line, joined by single blanks and not quoted:
// the updater takes its parameter text the way the shell hands it over.
bool ShellSistema::iniciar(const std::string& programa,
                           const std::vector<std::string>& argumentos) {
    const std::wstring caminho = windows::largo(programa);
    std::wstring linha = L"\"" + caminho + L"\"";
    for (const std::string& argumento : argumentos) {
        linha += L" " + windows::largo(argumento);
    }
    std::wstring ambiente = windows::blocoAmbienteDoFilho();
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION processo{};
    // A bare name is looked for the system's way; a path is taken as it is.
    const bool temPasta = programa.find_first_of("/\\") != std::string::npos;
    if (!::CreateProcessW(temPasta ? caminho.c_str() : nullptr, linha.data(), nullptr, nullptr,
                          FALSE, CREATE_UNICODE_ENVIRONMENT, ambiente.data(), nullptr, &inicio,
                          &processo)) {
        return false;
    }
    // Not waited for.
    ::CloseHandle(processo.hThread);
    ::CloseHandle(processo.hProcess);
    return true;
}

void ShellSistema::encerrarProcesso(int codigo) {
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(codigo));
}

}  // namespace melkora::platform
