#pragma once

#include <string>

#include "app/Execucao.h"
#include "app/PassosInicio.h"
#include "config/Ambiente.h"
#include "config/NomesFixos.h"
#include "platform/Plataforma.h"
#include "platform/ProcuraProcessos.h"

namespace melkora::app {

// The hidden main window: the tray's and the timer's handlers and the watch's flags. The run
// it works on (session, notice, pending operations) is the entry's.
class TfrmPrincipal {
public:
    TfrmPrincipal(platform::Plataforma& plataforma, config::Ambiente ambiente, Execucao& execucao);
    ~TfrmPrincipal();
    TfrmPrincipal(const TfrmPrincipal&) = delete;
    TfrmPrincipal& operator=(const TfrmPrincipal&) = delete;

    // Runs the start-up sequence. Throws ProgramaEncerrado when a fatal step ends the program;
    // any other error is shown in the standard error box and stops the sequence there.
    void FormCreate();
    void AbrirMensagens();
    std::string caminhoArquivoMensagens() const;

    // Watch and exit.
    void Timer1Timer();
    // The department watch of one tick, its errors handled.
    void VigiarPendenciasDepto();
    void MonitorarPendenciasDepto();
    void Sair1Click();
    // The watch's exit conditions while a message box is open: true, the reason
    // logged, once no ERP process runs or "Conectado.txt" asks to disconnect. It shows
    // nothing: without a data folder (no configuration) only the ERP counts.
    bool SaidaDuranteCaixa();

    // Tray menu and About window.
    void SobreomelkoraAssistente1Click();
    void BitBtn1Click();

    platform::Plataforma& plataforma() { return plataforma_; }
    const config::Ambiente& ambiente() const { return ambiente_; }

    // True when the start-up stopped on an error; the watch then runs without it.
    bool inicioFalhou() const { return inicioFalhou_; }

private:
    // Leaves the rules (ProgramaEncerrado with code 0) once the program was asked to end.
    void VerificarEncerramento() const;

    bool inicioFalhou_ = false;
    bool saidaDuranteCaixa_ = false;  // an open box was closed by the exit conditions
    bool encerrado_ = false;          // the exit path ran
    bool erroVigiaMostrado_ = false;

    platform::Plataforma& plataforma_;
    config::Ambiente ambiente_;
    Execucao& execucao_;
    // The ERP's processes, for the watch: either name keeps the program.
    platform::ProcuraProcessos procuraErp_{config::kProgramasErp};
};

}  // namespace melkora::app
