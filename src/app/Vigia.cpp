#include "app/UnPrincipal.h"
#include "checks/PendenciasDepto.h"
#include "config/ConexaoLiberada.h"
#include "platform/Encerramento.h"
#include "platform/ProcuraProcessos.h"
#include "platform/Registro.h"

namespace melkora::app {

namespace {

// Errors after which the connection to the server is gone.
bool ConexaoPerdida(const std::exception& erro) {
    const auto* erroBanco = dynamic_cast<const fb::Erro*>(&erro);
    return erroBanco != nullptr && erroBanco->conexaoPerdida();
}

}  // namespace

void TfrmPrincipal::Timer1Timer() {
    auto& ui = plataforma_.ui;
    // After the exit path ran, a late tick does nothing; the same holds when the waiting
    // messages or the notice window ran the exit path.
    if (encerrado_) {
        return;
    }
    ui.processarMensagens();
    VerificarEncerramento();
    if (encerrado_) {
        return;
    }

    // Without a connection (a start-up that failed before or at it) the watch still ends the
    // program with the ERP.
    if (execucao_.sessao) {
        VigiarPendenciasDepto();
    }
    VerificarEncerramento();
    if (encerrado_) {
        return;
    }

    if (!procuraErp_.algumEmExecucao()) {
        platform::registro::info("o ERP não está mais em execução: saindo");
        Sair1Click();
    } else if (!config::ConexaoLiberada(ambiente_.pastaPrograma(), ui)) {
        platform::registro::info("Conectado.txt pede DESCONECTAR: saindo");
        Sair1Click();
    }
}

bool TfrmPrincipal::SaidaDuranteCaixa() {
    if (saidaDuranteCaixa_) {
        return true;
    }
    if (!procuraErp_.algumEmExecucao()) {
        platform::registro::info(
            "o ERP não está mais em execução: a caixa aberta fecha e o programa sai");
        saidaDuranteCaixa_ = true;
    } else if (config::DesconexaoPedidaSemMensagem(ambiente_.pastaPrograma())) {
        platform::registro::info(
            "Conectado.txt pede DESCONECTAR: a caixa aberta fecha e o programa sai");
        saidaDuranteCaixa_ = true;
    }
    return saidaDuranteCaixa_;
}

void TfrmPrincipal::VigiarPendenciasDepto() {
    auto& ui = plataforma_.ui;
    try {
        if (!execucao_.pendencias.registradas) {
            // The start-up stopped before it recorded what was pending: this tick records it
            // without announcing, as the start-up would have, so only later ones are news.
            checks::VerificarPendenciasDepto(*execucao_.sessao, execucao_.pendencias, nullptr);
            return;
        }
        MonitorarPendenciasDepto();
    } catch (const ProgramaEncerrado&) {
        throw;
    } catch (const std::exception& erro) {
        if (ConexaoPerdida(erro)) {
            platform::registro::erro(std::string("vigia: conexão perdida: ") + erro.what());
            ui.ligarTimer(false);
            if (execucao_.sessao) {
                execucao_.sessao->conexao().fechar();
            }
            ui.mensagem(std::string("O sistema será finalizado. Erro: ") + erro.what(),
                        "Aviso do Sistema", platform::Icone::Erro);
            throw ProgramaEncerrado();
        }
        // Any other error is told once; the watch goes on, so the program still ends with the
        // ERP and still announces what the next ticks find. The timer may have been left off
        // by a failure while the notice window was open.
        platform::registro::aviso(std::string("vigia: erro: ") + erro.what());
        ui.ligarTimer(false);
        if (!erroVigiaMostrado_) {
            erroVigiaMostrado_ = true;
            ui.mensagem(
                std::string("Não foi possível verificar as pendências do seu Depto. Erro: ") +
                    erro.what(),
                "Aviso do Sistema", platform::Icone::Aviso);
        }
        if (!encerrado_) {
            ui.ligarTimer(true);
        }
    }
}

void TfrmPrincipal::MonitorarPendenciasDepto() {
    if (!checks::ProcurarNovasPendenciasDepto(*execucao_.sessao, execucao_.pendencias)) {
        return;
    }
    auto& ui = plataforma_.ui;
    ui.ligarTimer(false);
    ui.mostrarMensagem1(checks::TextoJanelaPendenciasDepto(execucao_.pendencias));
    if (!execucao_.sessao) {
        return;  // the exit path ran while the window was open
    }
    // Closed by the exit conditions, or left on a request to end: the program leaves now, before
    // a query that a server gone with the ERP could hold up or fail.
    VerificarEncerramento();
    ui.ligarTimer(true);
    checks::VerificarPendenciasDepto(*execucao_.sessao, execucao_.pendencias, nullptr);
}

}  // namespace melkora::app
