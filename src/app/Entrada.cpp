#include "app/Entrada.h"

#include <chrono>
#include <exception>

#include "app/UnPrincipal.h"
#include "common/Encerramento.h"

namespace melkora::app {

int ExecutarPrograma(platform::Plataforma& plataforma, platform::InstanciaUnica& instancia,
                     Ambiente ambiente) {
    auto& ui = plataforma.ui;
    if (instancia.outraEmExecucao()) {
        ui.mensagem("O melkora Assistente já está em execução", "Aviso do sistema",
                    platform::Icone::Aviso);
        return 0;
    }
    instancia.marcar();

    TfrmPrincipal frmPrincipal(plataforma, std::move(ambiente));
    ui.configurarTimer(std::chrono::milliseconds(10000), [&] {
        try {
            frmPrincipal.Timer1Timer();
        } catch (const ProgramaEncerrado&) {
            ui.ligarTimer(false);
            ui.encerrarAplicacao();
        }
    });
    ui.aoSair([&] { frmPrincipal.Sair1Click(); });
    ui.aoAbrirSobre([&] {
        // An error of a menu handler goes to the standard error box; the program stays.
        try {
            frmPrincipal.SobreomelkoraAssistente1Click();
        } catch (const std::exception& erro) {
            ui.erroPadrao(erro.what());
        }
    });

    try {
        frmPrincipal.FormCreate();
    } catch (const ProgramaEncerrado& fim) {
        return fim.codigo();
    }
    ui.mostrarIconeBandeja();
    return ui.executarLacoMensagens();
}

}  // namespace melkora::app
