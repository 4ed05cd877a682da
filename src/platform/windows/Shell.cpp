#include "platform/Shell.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "platform/windows/AmbienteFilho.h"
#include "platform/windows/TextoLargo.h"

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

// The shell's "open", as for a document: a program that asks for administrator rights in its
// manifest (an updater that writes the ERP's program folder) is elevated by the shell, where a
// plain CreateProcessW fails. The arguments make one parameter text, joined by single blanks and
// not quoted, the way the updater takes it. The shell passes our environment on: our variables
// leave it for the start (the program ends right after the hand-over).
bool ShellSistema::iniciar(const std::string& programa,
                           const std::vector<std::string>& argumentos) {
    const std::wstring caminho = windows::largo(programa);
    std::wstring parametros;
    for (const std::string& argumento : argumentos) {
        parametros += (parametros.empty() ? L"" : L" ") + windows::largo(argumento);
    }
    SHELLEXECUTEINFOW pedido{};
    pedido.cbSize = sizeof pedido;
    // Returns once the program was started (or refused), so no window of the shell's outlives
    // us and the start's outcome is known.
    pedido.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    pedido.lpVerb = L"open";
    pedido.lpFile = caminho.c_str();
    pedido.lpParameters = parametros.empty() ? nullptr : parametros.c_str();
    pedido.nShow = SW_SHOWNORMAL;
    const windows::SemVariaveisProprias semVariaveis;
    return ::ShellExecuteExW(&pedido) != FALSE;
}

void ShellSistema::encerrarProcesso(int codigo) {
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(codigo));
}

}  // namespace melkora::platform
