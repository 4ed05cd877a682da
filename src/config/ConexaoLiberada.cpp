#include "config/ConexaoLiberada.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "config/NomesFixos.h"
#include "config/PastaDados.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"

namespace melkora::config {

namespace arquivos = platform::arquivos;

namespace {

constexpr std::string_view kDesconectar = "DESCONECTAR";
constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";

// Only the first line matters, and only whether it is the word: the read stops a little past
// it, whatever the file holds after. A line cut at the limit is longer than the word (byte-order
// mark included), so it never asks to leave.
constexpr std::size_t kLimiteLinhaConectado = 64;
static_assert(kLimiteLinhaConectado > kBomUtf8.size() + kDesconectar.size());

// The first line of the flag file; empty when there is no folder or no file.
std::string LerLinhaConectado(const std::string& pastaPrograma, platform::Ui& ui) {
    return PrimeiraLinhaConectado(ObterPastaDados(pastaPrograma, ui));
}

}  // namespace

std::string PrimeiraLinha(std::string_view conteudo) {
    if (conteudo.starts_with(kBomUtf8)) {
        conteudo.remove_prefix(kBomUtf8.size());
    }
    return std::string(conteudo.substr(0, conteudo.find_first_of("\r\n")));
}

std::string ArquivoConectado(const std::string& pastaDados) {
    return arquivos::localizar(pastaDados, kArquivoConectado);
}

std::string PrimeiraLinhaConectado(const std::string& pastaDados) {
    // A server INI named without a folder gives no data folder: then there is no flag file to
    // look at (the empty path would be the root's).
    if (pastaDados.empty() || !arquivos::pastaExiste(pastaDados)) {
        return {};
    }
    const std::string arquivo = ArquivoConectado(pastaDados);
    if (!arquivos::arquivoExiste(arquivo)) {
        return {};
    }
    const auto linha = arquivos::lerPrimeiraLinha(arquivo, kLimiteLinhaConectado);
    if (!linha) {
        throw std::runtime_error("não foi possível ler " + arquivo);
    }
    return PrimeiraLinha(*linha);
}

bool PedeDesconexao(std::string_view linha) {
    return linha == kDesconectar;
}

bool DesconexaoPedidaSemMensagem(const std::string& pastaPrograma) {
    const PastaDados dados = LocalizarPastaDados(pastaPrograma);
    if (!dados.falha.empty()) {
        return false;
    }
    try {
        return PedeDesconexao(PrimeiraLinhaConectado(dados.pasta));
    } catch (const std::exception&) {
        return false;
    }
}

bool ConexaoLiberada(const std::string& pastaPrograma, platform::Ui& ui) {
    try {
        return !PedeDesconexao(LerLinhaConectado(pastaPrograma, ui));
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

}  // namespace melkora::config
