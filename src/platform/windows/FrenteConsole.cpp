/*
 * Starts the .exe that lies beside this program with the arguments this one was given, and either
 * waits for its exit code or leaves it running. executarFrenteConsole drives it: path and
 * arguments come from Windows, become the sibling's path and a requoted command line, and the
 * first argument decides between waiting and detaching. Inheritable copies of the standard handles
 * are made for the waiting case alone and closed once the child has started. A failed start
 * becomes a message on standard error and code 1.
 */
#include "platform/windows/FrenteConsole.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <memory>
#include <type_traits>

namespace melkora::platform::windows {

namespace {

struct FecharAlca {
    void operator()(HANDLE alca) const {
        // Win32 calls report "no handle" as null or as INVALID_HANDLE_VALUE; unique_ptr itself
        // skips the deleter for null alone.
        if (alca != nullptr && alca != INVALID_HANDLE_VALUE) {
            ::CloseHandle(alca);
        }
    }
};
using Alca = std::unique_ptr<std::remove_pointer_t<HANDLE>, FecharAlca>;

struct LiberarLocal {
    // CommandLineToArgvW puts the pointers and the strings in one block, so a single LocalFree
    // releases them all.
    void operator()(wchar_t** palavras) const { ::LocalFree(palavras); }
};

std::vector<std::wstring> argumentosDaFrente() {
    int n = 0;
    std::unique_ptr<wchar_t*, LiberarLocal> palavras(::CommandLineToArgvW(::GetCommandLineW(), &n));
    std::vector<std::wstring> argumentos;
    // Entry 0 is the program's own name. A failed parse leaves palavras null and gives no
    // arguments.
    for (int i = 1; palavras && i < n; ++i) {
        argumentos.emplace_back(palavras.get()[i]);
    }
    return argumentos;
}

std::wstring caminhoDaFrente() {
    std::wstring caminho(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (n == 0) {
            return {};
        }
        // A cut path returns the buffer's full size, so only a shorter result is whole; otherwise
        // the buffer doubles, 260 to 520 to 1040, and the call is repeated.
        if (n < caminho.size()) {
            caminho.resize(n);
            return caminho;
        }
        caminho.resize(caminho.size() * 2);
    }
}

// A copy of a standard handle that the child inherits; null when there is none.
Alca herdavel(DWORD qual) {
    HANDLE atual = ::GetStdHandle(qual);
    HANDLE copia = nullptr;
    if (atual == nullptr || atual == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), atual, ::GetCurrentProcess(), &copia, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return Alca();
    }
    return Alca(copia);
}

void escreverErro(const std::wstring& texto) {
    HANDLE erro = ::GetStdHandle(STD_ERROR_HANDLE);
    if (erro == nullptr || erro == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD modo = 0;
    DWORD escritos = 0;
    // GetConsoleMode succeeds on a real console, which takes UTF-16 directly; a redirected file or
    // pipe gets UTF-8 bytes instead.
    if (::GetConsoleMode(erro, &modo)) {
        ::WriteConsoleW(erro, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
        return;
    }
    // With no output buffer the call only measures: "não" is 3 UTF-16 units but 4 bytes.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), bytes.data(), n,
                          nullptr, nullptr);
    ::WriteFile(erro, bytes.data(), static_cast<DWORD>(bytes.size()), &escritos, nullptr);
}

}  // namespace

std::wstring citarArgumento(std::wstring_view argumento) {
    // An empty argument is quoted too, or it would vanish from the line and shift the ones after
    // it.
    if (!argumento.empty() && argumento.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argumento);
    }
    // Backslashes count only before a quote: doubled there, and before the closing one.
    std::wstring citado = L"\"";
    // Backslashes read but not yet written: the character after the run decides how many go out.
    std::size_t barras = 0;
    for (const wchar_t c : argumento) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        if (c == L'"') {
            // For a\"b one backslash is pending, so three are written before the quote: two read
            // back as the backslash, the third escapes the quote.
            citado.append(barras * 2 + 1, L'\\');
        } else {
            citado.append(barras, L'\\');
        }
        barras = 0;
        citado += c;
    }
    citado.append(barras * 2, L'\\');
    citado += L'"';
    return citado;
}

std::wstring linhaDeComando(const std::wstring& programa,
                            const std::vector<std::wstring>& argumentos) {
    // The program's name is read up to its closing quote, with no escapes: quoted whole.
    std::wstring linha = L"\"" + programa + L"\"";
    for (const auto& argumento : argumentos) {
        linha += L' ';
        linha += citarArgumento(argumento);
    }
    return linha;
}

bool respondeNoConsole(const std::vector<std::wstring>& argumentos) {
    if (argumentos.empty()) {
        return false;
    }
    // Only the first argument counts, matched exactly and with case: --help after another argument
    // does not make the front wait.
    const std::wstring& primeiro = argumentos.front();
    return primeiro == L"--verificar" || primeiro == L"--help" || primeiro == L"-h" ||
           primeiro == L"/?" || primeiro == L"--version";
}

std::wstring programaAoLado(const std::wstring& frente) {
    const auto barra = frente.find_last_of(L"\\/");
    const auto ponto = frente.find_last_of(L'.');
    // A dot before the last separator belongs to a folder: C:\v1.2\app has no extension and simply
    // gains .exe.
    const bool temExtensao =
        ponto != std::wstring::npos && (barra == std::wstring::npos || ponto > barra);
    return (temExtensao ? frente.substr(0, ponto) : frente) + L".exe";
}

int executarFrenteConsole() {
    const std::wstring programa = programaAoLado(caminhoDaFrente());
    const std::vector<std::wstring> argumentos = argumentosDaFrente();
    // Not const, since CreateProcessW may write into the command line buffer it is given.
    std::wstring linha = linhaDeComando(programa, argumentos);
    const bool esperar = respondeNoConsole(argumentos);

    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    Alca entrada, saida, erro;
    if (esperar) {
        // The window program has no console: it writes to the handles it is given.
        entrada = herdavel(STD_INPUT_HANDLE);
        saida = herdavel(STD_OUTPUT_HANDLE);
        erro = herdavel(STD_ERROR_HANDLE);
        // These handles are valid in the child only because CreateProcessW below gets TRUE for
        // inheritance in this same case.
        inicio.dwFlags = STARTF_USESTDHANDLES;
        inicio.hStdInput = entrada.get();
        inicio.hStdOutput = saida.get();
        inicio.hStdError = erro.get();
    }
    PROCESS_INFORMATION processo{};
    // Detached and with nothing of this console, the resident program outlives it.
    if (!::CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, esperar ? TRUE : FALSE,
                          esperar ? 0 : DETACHED_PROCESS, nullptr, nullptr, &inicio, &processo)) {
        // Read first, before another call can overwrite the thread's last error.
        const DWORD codigo = ::GetLastError();
        wchar_t* texto = nullptr;
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                             FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, codigo, 0, reinterpret_cast<LPWSTR>(&texto), 0, nullptr);
        // texto stays null when the system has no message for the code; the number is then shown
        // instead.
        std::wstring motivo = texto != nullptr ? texto : L"erro " + std::to_wstring(codigo);
        ::LocalFree(texto);
        while (!motivo.empty() && (motivo.back() == L'\n' || motivo.back() == L'\r')) {
            motivo.pop_back();
        }
        escreverErro(L"melkoraAssistente: não foi possível iniciar " + programa + L": " + motivo +
                     L"\n");
        return 1;
    }
    Alca alcaProcesso(processo.hProcess);
    const Alca alcaThread(processo.hThread);
    // The child holds its own inherited handles by now, so these copies are no longer needed
    // during the wait.
    entrada.reset();
    saida.reset();
    erro.reset();
    if (!esperar) {
        return 0;
    }
    ::WaitForSingleObject(alcaProcesso.get(), INFINITE);
    // Stays 1, a failure, if the exit code cannot be read.
    DWORD codigo = 1;
    ::GetExitCodeProcess(alcaProcesso.get(), &codigo);
    return static_cast<int>(codigo);
}

}  // namespace melkora::platform::windows
