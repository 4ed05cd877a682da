#include "app/UnPrincipal.h"

#include <chrono>
#include <stdexcept>

#include "app/ArquivoMensagens.h"
#include "db/ConexaoBanco.h"
#include "platform/Encerramento.h"
#include "platform/Registro.h"

namespace melkora::app {

namespace registro = platform::registro;

namespace {

const char* const kDicaInicioFalhou = "melkora Assistente: a inicialização falhou";
// The box watch looks as often as the watch's timer.
constexpr std::chrono::milliseconds kIntervaloVigiaCaixas{10000};

}  // namespace

// No box outlives the ERP, of the start-up or of the watch: an open box must not keep the
// instance (and its single-instance mark) until someone clicks OK. The exit conditions are
// looked at while one is open; the path that showed it then ends the program with its code.
TfrmPrincipal::TfrmPrincipal(platform::Plataforma& plataforma, config::Ambiente ambiente,
                             Execucao& execucao)
    : plataforma_(plataforma), ambiente_(std::move(ambiente)), execucao_(execucao) {
    plataforma_.ui.vigiarCaixas(kIntervaloVigiaCaixas, [this] { return SaidaDuranteCaixa(); });
}

TfrmPrincipal::~TfrmPrincipal() {
    plataforma_.ui.vigiarCaixas({}, nullptr);
}

std::string TfrmPrincipal::caminhoArquivoMensagens() const {
    return CaminhoArquivoMensagens(ambiente_.pastaPrograma());
}

void TfrmPrincipal::FormCreate() {
    auto& ui = plataforma_.ui;
    // The fatal boxes of the start-up end the program with 1 however they close.
    try {
        ExecutarInicio(plataforma_, ambiente_, execucao_, [this] { VerificarEncerramento(); });
    } catch (const ProgramaEncerrado&) {
        throw;
    } catch (const std::exception& erro) {
        registro::erro(std::string("início interrompido: ") + erro.what());
        VerificarEncerramento();
        // The sequence stops here. The program stays in the tray with its watch, so a failed
        // start never leaves an instance that blocks the next one; the watch's first tick comes
        // once the box is closed.
        inicioFalhou_ = true;
        ui.definirDicaBandeja(kDicaInicioFalhou);
        ui.erroPadrao(erro.what());
        if (saidaDuranteCaixa_ || ui.encerramentoPedido()) {
            throw ProgramaEncerrado(1);
        }
        ui.ligarTimer(true);
    }
}

void TfrmPrincipal::VerificarEncerramento() const {
    // Asked to end, or the exit conditions closed a box of the start-up.
    if (plataforma_.ui.encerramentoPedido() || saidaDuranteCaixa_) {
        throw ProgramaEncerrado(0);
    }
}

void TfrmPrincipal::AbrirMensagens() {
    app::AbrirMensagens(caminhoArquivoMensagens(), plataforma_.shell);
}

void TfrmPrincipal::Sair1Click() {
    encerrado_ = true;
    db::DesconectarBancoDados(execucao_.sessao);
    plataforma_.ui.processarMensagens();
    plataforma_.ui.encerrarAplicacao();
}

}  // namespace melkora::app
