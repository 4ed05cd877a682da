#include "common/ConexaoLiberada.h"

#include <stdexcept>

#include "common/Encerramento.h"
#include "common/FuncaoMelkora.h"
#include "platform/Arquivos.h"

namespace melkora::common {

namespace arquivos = platform::arquivos;

namespace {

// The first line of the flag file; empty when there is no folder or no file.
std::string LerLinhaConectado(const std::string& pastaPrograma, platform::Ui& ui) {
    const std::string pastaDados = ObterPastaDados(pastaPrograma, ui);
    if (!arquivos::pastaExiste(pastaDados)) {
        return {};
    }
    const std::string arquivo = arquivos::localizar(pastaDados, "Conectado.txt");
    if (!arquivos::arquivoExiste(arquivo)) {
        return {};
    }
    const auto conteudo = arquivos::lerArquivo(arquivo);
    if (!conteudo) {
        throw std::runtime_error("não foi possível ler " + arquivo);
    }
    return PrimeiraLinha(*conteudo);
}

}  // namespace

std::string PrimeiraLinha(std::string_view conteudo) {
    if (conteudo.starts_with("\xEF\xBB\xBF")) {
        conteudo.remove_prefix(3);
    }
    return std::string(conteudo.substr(0, conteudo.find_first_of("\r\n")));
}

bool ConexaoLiberada(const std::string& pastaPrograma, platform::Ui& ui) {
    try {
        return LerLinhaConectado(pastaPrograma, ui) != "DESCONECTAR";
    } catch (const ProgramaEncerrado&) {
        throw;
    } catch (const std::exception&) {
        // Staying is the safe answer: an unreadable file is no request to leave, and the ERP
        // check still ends the program with the ERP. No tick runs while the box is open, so
        // boxes never pile up.
        const bool timerLigado = ui.timerLigado();
        ui.ligarTimer(false);
        ui.mensagem("Não foi possível acessar a pasta Dados no Servidor.", "Aviso do Sistema",
                    platform::Icone::Erro);
        if (timerLigado) {
            ui.ligarTimer(true);
        }
        return true;
    }
}

}  // namespace melkora::common
