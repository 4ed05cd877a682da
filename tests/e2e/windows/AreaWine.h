#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Espera.h"
#include "Processo.h"
#include "TelaX11.h"
#include "support/PastaTemporaria.h"
#include "support/ServidorXvfb.h"

namespace melkora::teste {

// The Windows build as the tests find it: the folder of scripts/testar-windows.sh, named by
// MELKORA_WINDOWS_BUILD.
struct CompilacaoWindows {
    std::string pasta;
    std::string programa() const { return pasta + "/melkoraAssistente.exe"; }
    std::string auxiliar() const { return pasta + "/tests/auxiliar.exe"; }
    std::string bancoEmbarcado() const { return pasta + "/tests/banco_embarcado.exe"; }
    std::string artefatos() const { return pasta + "/artefatos"; }
    std::string prefixoWine() const;  // WINEPREFIX, else the script's own prefix
    // Why the tests cannot run here (no build, no Wine, a missing tool); empty when they can.
    std::string faltando() const;

    static CompilacaoWindows doAmbiente();
};

// A desktop for Windows programs: a private X server with the tray host trayer along its top
// edge, and a Wine session of its own on it (Wine's tray icons dock in the host). Shared by the
// tests of one program, since Wine takes seconds to come up.
class AreaWine {
public:
    explicit AreaWine(CompilacaoWindows compilacao);
    ~AreaWine();
    AreaWine(const AreaWine&) = delete;
    AreaWine& operator=(const AreaWine&) = delete;

    const CompilacaoWindows& compilacao() const { return compilacao_; }
    TelaX11& tela() { return *tela_; }
    const std::string& display() const { return xvfb_->display(); }

    // A Windows program under Wine on this desktop; `extras` go into its environment.
    std::unique_ptr<Processo> iniciar(const std::vector<std::string>& comando,
                                      const std::vector<std::string>& extras,
                                      const std::string& arquivoErros = "/dev/null") const;
    // A Windows program under Wine run to its end; its standard output.
    std::string executar(const std::vector<std::string>& comando) const;
    void xdotool(const std::vector<std::string>& argumentos) const;

    // A docked icon inside the tray host (the tests' program is the only one with an icon).
    std::optional<JanelaX> iconeBandeja(std::chrono::milliseconds limite) const;
    // A visible top-level window of `executavel` (as Wine names its windows: the file name in
    // lower case) with this title; `exceto` is a window already known.
    std::optional<JanelaX> janela(const std::string& executavel, const std::string& titulo,
                                  std::chrono::milliseconds limite, unsigned long exceto = 0) const;
    // A visible pop-up menu of `executavel`.
    std::optional<JanelaX> menu(const std::string& executavel,
                                std::chrono::milliseconds limite) const;
    // The visible windows, for failure messages.
    std::string descrever() const;

private:
    std::vector<std::string> ambiente(const std::vector<std::string>& extras) const;

    CompilacaoWindows compilacao_;
    std::unique_ptr<ServidorXvfb> xvfb_;
    std::unique_ptr<TelaX11> tela_;
    std::unique_ptr<Processo> trayer_;
    std::unique_ptr<Processo> wineserver_;
};

// An ERP installation laid out as on a Windows machine, in a temp folder that Wine reaches
// through its drive Z: "Programa" with the program (and the ERP INI beside it), "Dados" with
// the server INI.
class InstalacaoWindows {
public:
    explicit InstalacaoWindows(const AreaWine& area);

    // The folder as the Windows program sees it ("Z:\...").
    static std::string caminhoWindows(const std::string& caminho);

    std::string pastaPrograma() const { return raiz_ / "Programa"; }
    std::string pastaDados() const { return raiz_ / "Dados"; }
    std::string iniServidor() const { return pastaDados() + "/servidor.ini"; }
    std::string arquivoAviso() const { return pastaPrograma() + "/melkoraAssistenteMSG.txt"; }
    std::string arquivoRegistro() const { return raiz_ / "log/melkoraAssistente.log"; }
    std::string arquivo(const std::string& nome) const { return raiz_ / nome; }
    std::string pastaAtualizacao() const { return raiz_ / "Update"; }
    // What the updater stand-in received: its command line, then its environment.
    std::string registroAtualizador() const { return raiz_ / "atualizador.txt"; }

    // "melkoraempresa.ini" beside the program, naming `servidor` (a Linux path, or any text
    // when it starts with "=").
    void escreverIniErp(const std::string& servidor);
    // The server INI with a database that exists nowhere: no client reaches it anyway.
    void escreverIniServidor();
    // The server INI naming a database of the Firebird server ("host[/port]:path").
    void escreverIniServidor(const std::string& stringConexao);
    // The Firebird client's files (a folder of the client cache, subfolders too: an embedded
    // runtime's engine) beside the program, as the ERP ships them.
    void instalarCliente(const std::string& pastaCliente);
    // The update folder with the program's copy, of the same time as the program's unless
    // `novaVersao`, and an updater stand-in that records what it receives.
    void prepararAtualizacao(bool novaVersao);
    void removerIniErp();

    // The ERP stand-in "melkoraEmpresa.exe" in the program folder, running for a minute.
    std::unique_ptr<Processo> iniciarErp() const;
    std::unique_ptr<Processo> iniciarPrograma(const std::vector<std::string>& argumentos,
                                              const std::string& arquivoErros,
                                              const std::vector<std::string>& extras = {}) const;

private:
    const AreaWine& area_;
    PastaTemporaria raiz_;
};

// The message boxes that the program echoed on its standard error ("title: text" lines), in
// order.
std::vector<std::string> Caixas(const std::string& arquivoErros);

}  // namespace melkora::teste
