/*
 * Looks for a program among the listed processes, ignoring ASCII letter case, by comparing both
 * the executable and the first word of each process with the wanted name.
 */
#include "common/Processos.h"

#include "platform/Arquivos.h"
#include "platform/Processos.h"
#include "platform/Texto.h"

namespace melkora::common {

namespace {

// Expects procurado already in upper case. It matches the file name alone or the whole text, so a
// caller may give "app.exe" or a full path. An empty executable never matches.
bool NomeConfere(const std::string& executavel, const std::string& procurado) {
    if (executavel.empty()) {
        return false;
    }
    const std::string nome = platform::texto::maiusculasAscii(executavel);
    return platform::arquivos::nomeDe(nome) == procurado || nome == procurado;
}

}  // namespace

bool ProcessoEmExecucao(const std::string& nome) {
    const std::string procurado = platform::texto::maiusculasAscii(nome);
    bool encontrado = false;
    for (const auto& processo : platform::processos::listar()) {
        if (NomeConfere(processo.executavel, procurado) ||
            NomeConfere(processo.primeiraPalavra, procurado)) {
            encontrado = true;
        }
    }
    return encontrado;
}

}  // namespace melkora::common
