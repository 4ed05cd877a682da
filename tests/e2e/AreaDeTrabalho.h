#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Espera.h"
#include "Processo.h"
#include "TelaX11.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/ServidorXvfb.h"

namespace melkora::teste {

// A desktop with the ERP on it, for running the built program as the ERP would: a private X
// server (with the tray host trayer, unless asked not to), an ERP installation in a temp
// folder with a real Firebird database, the update folder with the program's copy and an
// updater stand-in, an "xdg-open" stand-in that records what it is asked to open, and a site on
// a loopback port.
class AreaDeTrabalho {
public:
    struct Opcoes {
        bool bandeja = true;
        BancoTeste::Modo modo = BancoTeste::Modo::Embutido;
    };

    // Why the desktop cannot be built here (a missing tool); empty when it can.
    static std::string faltando();

    explicit AreaDeTrabalho(Opcoes opcoes);
    ~AreaDeTrabalho();
    AreaDeTrabalho(const AreaDeTrabalho&) = delete;
    AreaDeTrabalho& operator=(const AreaDeTrabalho&) = delete;

    BancoTeste& banco() { return banco_; }
    TelaX11& tela() { return *tela_; }
    const std::string& display() const { return xvfb_->display(); }
    const InstalacaoErp& erp() const { return erp_; }
    InstalacaoErp& erp() { return erp_; }

    std::string programa() const;              // the program inside the ERP folder
    std::string erpExecutavel() const;         // the ERP stand-in "melkoraEmpresa.exe"
    std::string arquivoAviso() const;          // the notice file
    std::vector<std::string> abertos() const;  // what xdg-open was asked to open, in order
    std::string arquivoRegistro() const { return pasta("log/melkoraAssistente.log"); }

    // The ERP stand-in and the program (with `argumentos`) together, as the ERP starts it; in
    // a process namespace of their own where the system allows it, so that the watch sees
    // only this desktop's ERP. The program's standard error goes to `arquivoErros`.
    std::unique_ptr<Processo> iniciarComErp(const std::string& arquivoErros,
                                            const std::vector<std::string>& argumentos = {"1"});
    // The program alone (a second start on the same desktop).
    std::unique_ptr<Processo> iniciarPrograma(const std::string& arquivoErros,
                                              const std::vector<std::string>& argumentos = {"1"});
    // Starts the tray host (the constructor does, unless asked not to).
    void iniciarBandeja();
    // Ends the ERP stand-in of this desktop, as a user closing the ERP would.
    void encerrarErp();
    // Ends the X server (with the tray host), as a session that goes away; nothing of the
    // screen may be used afterwards.
    void encerrarTela();

    // Runs xdotool on this display.
    void xdotool(const std::vector<std::string>& argumentos);

    // The program's icon inside the tray host.
    std::optional<JanelaX> iconeBandeja(std::chrono::milliseconds limite) const;
    // A visible top-level window of the program with this title (not its hidden mark).
    std::optional<JanelaX> janelaPrograma(const std::string& titulo,
                                          std::chrono::milliseconds limite) const;
    // The program's visible pop-up menu.
    std::optional<JanelaX> menuAberto(std::chrono::milliseconds limite) const;

    std::string pasta(const std::string& nome) const { return erp_.raiz / nome; }

private:
    std::vector<std::string> ambiente() const;

    Opcoes opcoes_;
    BancoTeste banco_;
    InstalacaoErp erp_;
    std::unique_ptr<ServidorXvfb> xvfb_;
    std::unique_ptr<Processo> trayer_;
    std::unique_ptr<TelaX11> tela_;
};

// Text file lines without their line ends.
std::vector<std::string> Linhas(const std::string& texto);

}  // namespace melkora::teste
