#pragma once

#include <string>
#include <string_view>
#include <vector>

// The console entry ("melkoraAssistente.com", which a command prompt, the Run box and the shell
// prefer to the .exe for a bare name): a front for the window program beside it, with no rules
// of its own, so that it never goes stale when the self-update replaces the .exe.
namespace melkora::platform::windows {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring citarArgumento(std::wstring_view argumento);

// The command line for CreateProcessW: the program, then each argument, quoted as needed.
std::wstring linhaDeComando(const std::wstring& programa,
                            const std::vector<std::wstring>& argumentos);

// True for the requests that answer on the console (--verificar, --help, --version): the front
// waits for them; any other start is the resident program's.
bool respondeNoConsole(const std::vector<std::wstring>& argumentos);

// "...\melkoraAssistente.exe" for "...\melkoraAssistente.com": the same folder and base name.
std::wstring programaAoLado(const std::wstring& frente);

// Runs the front: a request that answers on the console starts the .exe with this console's
// handles, waits and returns its exit code; any other start goes to the .exe detached and
// returns 0 at once. A .exe that cannot be started: its reason on standard error, code 1.
int executarFrenteConsole();

}  // namespace melkora::platform::windows
