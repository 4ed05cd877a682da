/*
 * Gives the Windows tests their settings from the environment and a separate process they can
 * start and end. Ambiente supplies values such as a server address, which PorNome can then
 * rewrite. ProcessoAuxiliar copies the program located by ProgramaAuxiliar, runs the copy and owns
 * its handles until encerrar, which its destructor also calls.
 */
#include "Auxiliar.h"

#include <stdexcept>
#include <thread>

#include "platform/Arquivos.h"
#include "platform/Variaveis.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::teste {

namespace arquivos = platform::arquivos;

std::string Ambiente(const char* nome) {
    // A variable set to empty text counts as missing.
    const auto valor = platform::variaveis::ler(nome);
    if (!valor || valor->empty()) {
        throw std::runtime_error(std::string(nome) +
                                 " não definida: rode os testes por scripts/testar-windows.sh");
    }
    return *valor;
}

std::string PorNome(const std::string& host) {
    return "localhost" + host.substr(host.rfind(':'));
}
using platform::windows::largo;

std::string ProgramaAuxiliar() {
    return arquivos::juntar(arquivos::pastaDe(arquivos::caminhoExecutavel()), "auxiliar.exe");
}

std::optional<std::string> EsperarArquivo(const std::string& caminho,
                                          std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    // The deadline is tested before each read, so a zero `limite` returns nullopt even if the file
    // exists.
    while (std::chrono::steady_clock::now() < fim) {
        if (auto conteudo = arquivos::lerArquivo(caminho)) {
            return conteudo;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

ProcessoAuxiliar::ProcessoAuxiliar(const std::string& caminho) {
    if (!arquivos::copiarArquivo(ProgramaAuxiliar(), caminho)) {
        throw std::runtime_error("não foi possível copiar o programa auxiliar para " + caminho);
    }
    // CreateProcessW may write to the command line, hence a mutable string; the quotes keep a path
    // with spaces as one argument.
    std::wstring linha = L"\"" + largo(caminho) + L"\"";
    // This block replaces the inherited environment, and two null characters must end it.
    std::wstring ambiente = L"AUXILIAR_ESPERAR=60000";
    ambiente.push_back(L'\0');
    ambiente.push_back(L'\0');
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    if (!::CreateProcessW(largo(caminho).c_str(), linha.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT, ambiente.data(), nullptr, &inicio,
                          &processo_)) {
        throw std::runtime_error("não foi possível iniciar " + caminho);
    }
}

ProcessoAuxiliar::~ProcessoAuxiliar() {
    encerrar();
}

void ProcessoAuxiliar::encerrar() {
    if (processo_.hProcess == nullptr) {
        return;
    }
    ::TerminateProcess(processo_.hProcess, 0);
    ::WaitForSingleObject(processo_.hProcess, 10000);
    ::CloseHandle(processo_.hThread);
    ::CloseHandle(processo_.hProcess);
    // Clearing the handles makes a later call, such as the destructor's, return at once.
    processo_ = {};
}

}  // namespace melkora::teste
