#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace melkora::teste {

// A value that the test script puts into the environment (the loopback servers' addresses,
// the test authority's file, ...); throws when it is missing.
std::string Ambiente(const char* nome);

// The same server by the name its certificate bears: Wine's certificate check takes no IP
// address from a certificate, as Windows does.
std::string PorNome(const std::string& host);

// The stand-in program built beside the tests (auxiliar.exe).
std::string ProgramaAuxiliar();

// Waits for a file to appear and returns its content; nullopt after `limite`.
std::optional<std::string> EsperarArquivo(const std::string& caminho,
                                          std::chrono::milliseconds limite);

// A process of the stand-in, started under another file name, ended with the object.
class ProcessoAuxiliar {
public:
    // Copies auxiliar.exe to `caminho` and starts it there; it stays for at most a minute.
    explicit ProcessoAuxiliar(const std::string& caminho);
    ~ProcessoAuxiliar();
    ProcessoAuxiliar(const ProcessoAuxiliar&) = delete;
    ProcessoAuxiliar& operator=(const ProcessoAuxiliar&) = delete;
    void encerrar();

private:
    PROCESS_INFORMATION processo_{};
};

}  // namespace melkora::teste
