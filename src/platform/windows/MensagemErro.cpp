/*
 * Turns a Windows or WinHTTP error code into a short message for the user. A fixed table of
 * Portuguese phrases is tried first; a code it lacks goes to FormatMessageW, whose text is
 * converted to UTF-8, stripped of insert markers and trimmed at the end. Both routes append the
 * number, and a code without any text yields the number alone. No state is kept between calls.
 */
#include "platform/windows/MensagemErro.h"

#include <winhttp.h>

#include "platform/windows/TextoLargo.h"

namespace melkora::platform::windows {

namespace {

// What the errors that the program meets mean, in our words: the system's own texts are often
// vague or hold inserts that only the system's own caller fills ("%1 is not a valid Win32
// application").
const char* significado(DWORD codigo) {
    // Codes with the same meaning for the user share a phrase; the number appended later still
    // tells them apart. A null result sends the caller to the system's text.
    switch (codigo) {
        case ERROR_FILE_NOT_FOUND:
            return "arquivo não encontrado";
        case ERROR_PATH_NOT_FOUND:
            return "pasta não encontrada";
        case ERROR_ACCESS_DENIED:
            return "acesso negado";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "o arquivo está em uso por outro programa";
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            return "disco cheio";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "o arquivo já existe";
        case ERROR_BAD_EXE_FORMAT:
            return "o arquivo não é um programa ou biblioteca que este Windows possa carregar";
        case ERROR_MOD_NOT_FOUND:
            return "a biblioteca, ou uma biblioteca de que ela precisa, não foi encontrada";
        case ERROR_PROC_NOT_FOUND:
            return "a biblioteca não tem a função procurada";
        case ERROR_DLL_INIT_FAILED:
            return "a biblioteca falhou ao iniciar";
        case 740:  // ERROR_ELEVATION_REQUIRED, which mingw's headers lack
            return "o programa precisa de direitos de administrador";
        case ERROR_CANCELLED:
            return "cancelado pelo usuário";
        case ERROR_WINHTTP_TIMEOUT:
            return "tempo esgotado";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "nome do servidor não encontrado";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "não foi possível conectar ao servidor";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "a conexão foi interrompida";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "resposta inválida do servidor";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "falha na conexão segura (certificado ou TLS)";
        default:
            return nullptr;
    }
}

// The system's text with its inserts left out: "%1", "%2!s!" and the like become "…".
std::string semInsercoes(std::string texto) {
    std::string saida;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // Only '%' followed by 1 to 9 starts an insert, so "100%" and "%0" are copied as they
        // stand. Scanning byte by byte suits UTF-8, where '%', '!' and digits never occur inside a
        // multibyte character.
        if (texto[i] == '%' && i + 1 < texto.size() && texto[i + 1] >= '1' && texto[i + 1] <= '9') {
            ++i;
            while (i + 1 < texto.size() && texto[i + 1] >= '0' && texto[i + 1] <= '9') {
                ++i;
            }
            if (i + 1 < texto.size() && texto[i + 1] == '!') {
                // For "%2!s!" at index 0, i is 1 here, the search starts at 3 and finds 4, and the
                // loop resumes at 5. Without a closing '!', i stays on the digit and the '!' is
                // copied as ordinary text.
                const std::size_t fim = texto.find('!', i + 2);
                if (fim != std::string::npos) {
                    i = fim;
                }
            }
            saida += "…";
        } else {
            saida += texto[i];
        }
    }
    return saida;
}

}  // namespace

std::string mensagemErro(DWORD codigo) {
    const std::string codigoTexto = "erro " + std::to_string(codigo);
    if (const char* texto = significado(codigo)) {
        return std::string(texto) + " (" + codigoTexto + ")";
    }
    // With ALLOCATE_BUFFER the system stores the address of its own buffer here, hence the cast
    // below and the LocalFree. It stays null on failure, which LocalFree accepts.
    wchar_t* texto = nullptr;
    // The inserts are ignored: no argument list is ever handed over for them.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::string mensagem;
    if (n > 0 && texto != nullptr) {
        mensagem = semInsercoes(utf8(std::wstring_view(texto, n)));
    }
    ::LocalFree(texto);
    // System texts usually end in ".\r\n"; trimming lets the number follow on the same line.
    while (!mensagem.empty() && (mensagem.back() == '\n' || mensagem.back() == '\r' ||
                                 mensagem.back() == ' ' || mensagem.back() == '.')) {
        mensagem.pop_back();
    }
    return mensagem.empty() ? codigoTexto : mensagem + " (" + codigoTexto + ")";
}

}  // namespace melkora::platform::windows
