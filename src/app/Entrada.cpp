#include "app/Entrada.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <string>

#include "app/Execucao.h"
#include "app/UnPrincipal.h"
#include "db/ConexaoBanco.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "platform/Memoria.h"
#include "platform/Registro.h"

namespace melkora::app {

namespace {

// An end that was asked for is no failure, whatever step it cut short; a failure whose box was
// already open when the end came stays one.
int CodigoSaida(const platform::Ui& ui, const ProgramaEncerrado& fim) {
    return ui.encerramentoPedido() && !ui.pedidoComCaixaAberta() ? 0 : fim.codigo();
}

std::string Megabytes(std::size_t bytes) {
    const std::size_t decimos = (bytes * 10 + 512 * 1024) / (1024 * 1024);
    return std::to_string(decimos / 10) + "." + std::to_string(decimos % 10) + " MB";
}

// The program then idles in the tray for hours: what the start-up and the first tick left
// resident and the ticks do not use goes back to the system.
void DevolverMemoriaInicio() {
    const auto residente = platform::memoria::devolverMemoriaOciosa();
    platform::registro::info("memória do início devolvida: residente " +
                             Megabytes(residente.antes) + " -> " + Megabytes(residente.depois));
}

}  // namespace

int ExecutarPrograma(platform::Plataforma& plataforma, platform::InstanciaUnica& instancia,
                     config::Ambiente ambiente) {
    auto& ui = plataforma.ui;
    if (instancia.outraEmExecucao()) {
        platform::registro::info("outra instância já está em execução");
        ui.mensagem("O melkora Assistente já está em execução", "Aviso do sistema",
                    platform::Icone::Aviso);
        return 0;
    }
    instancia.marcar();

    // The run's state outlives the window that works on it.
    Execucao execucao;
    TfrmPrincipal frmPrincipal(plataforma, std::move(ambiente), execucao);
    bool memoriaDevolvida = false;
    ui.configurarTimer(std::chrono::milliseconds(10000), [&] {
        try {
            frmPrincipal.Timer1Timer();
            if (!memoriaDevolvida) {
                memoriaDevolvida = true;
                DevolverMemoriaInicio();
            }
        } catch (const ProgramaEncerrado& fim) {
            ui.ligarTimer(false);
            db::DesconectarBancoDados(execucao.sessao);
            ui.encerrarAplicacao(CodigoSaida(ui, fim));
        }
    });
    ui.aoSair([&] {
        platform::registro::info("\"Sair\" escolhido no menu");
        frmPrincipal.Sair1Click();
    });
    ui.aoVerAvisos(
        [&] { frmPrincipal.AbrirMensagens(); },
        [&] { return platform::arquivos::arquivoExiste(frmPrincipal.caminhoArquivoMensagens()); });
    ui.aoAbrirSobre([&] {
        // An error of a menu handler goes to the standard error box; the program stays.
        try {
            frmPrincipal.SobreomelkoraAssistente1Click();
        } catch (const ProgramaEncerrado&) {
            // Asked to end while the window was open: the loop is already leaving.
        } catch (const std::exception& erro) {
            ui.erroPadrao(erro.what());
        }
    });

    try {
        frmPrincipal.FormCreate();
    } catch (const ProgramaEncerrado& fim) {
        return CodigoSaida(ui, fim);
    }
    ui.mostrarIconeBandeja();
    return ui.executarLacoMensagens();
}

}  // namespace melkora::app
