#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/Ambiente.h"
#include "config/NomesFixos.h"
#include "platform/Plataforma.h"
#include "platform/ProcuraProcessos.h"
#include "platform/firebird/Banco.h"
#include "update/ContextoAtualizacao.h"
#include "update/PedidoVersao.h"

namespace melkora::app {

// The hidden main window: owner of the run's state. Its methods are defined in the units of
// their subsystems (config/, db/, checks/, ...).
class TfrmPrincipal {
public:
    TfrmPrincipal(platform::Plataforma& plataforma, config::Ambiente ambiente);
    ~TfrmPrincipal();
    TfrmPrincipal(const TfrmPrincipal&) = delete;
    TfrmPrincipal& operator=(const TfrmPrincipal&) = delete;

    // The start-up sequence. Throws ProgramaEncerrado when a fatal step ends the program;
    // any other error is shown in the standard error box and stops the sequence there.
    void FormCreate();
    void AbrirMensagens();
    // Saves the notice list as the notice file and opens it when a check added an entry.
    void GravarMensagens();
    std::string caminhoArquivoMensagens() const;

    // Configuration and connection.
    std::string LerConfiguracao();
    void ConectarBancoDados(const std::string& stringConexao);
    void DesconectarBancoDados();

    // Record lookups.
    std::string LerCampoUsuario(const std::string& campo, std::int32_t usuario);
    std::string LerCampoParametro(const std::string& campo);

    // Checks, in start-up order.
    void VerificarVersaoSistema();
    void VerificarConectadoServidor();
    void VerificarPendenciasDepto(bool adicionarMensagem);
    void VerificarDocumentosPendentes();
    void VerificarNFe();
    void VerificarEmailsPendentes();
    void VerificarContasPagar();
    std::int64_t ContarContasPagarHoje();
    fb::Moeda SomarContasPagarHoje();

    // Watch and exit.
    void MonitorarPendenciasDepto();
    void Timer1Timer();
    // The department watch of one tick, its errors handled.
    void VigiarPendenciasDepto();
    // The department query of both routines, and the lookup of the user's warning flag, each
    // prepared on first use and kept with the connection.
    fb::Consulta& ConsultaPendenciasDepto();
    fb::Consulta& ConsultaAvisarPendenciasDepto();
    void Sair1Click();
    // The watch's exit conditions while a message box is open: true, the reason
    // logged, once no ERP process runs or "Conectado.txt" asks to disconnect. It shows
    // nothing: without a data folder (no configuration) only the ERP counts.
    bool SaidaDuranteCaixa();

    // Tray menu and About window.
    void SobreomelkoraAssistente1Click();
    void BitBtn1Click();

    // Appends one numbered notice entry and advances the number.
    void AdicionarMensagemSistema(const std::string& texto);

    platform::Plataforma& plataforma() { return plataforma_; }
    const config::Ambiente& ambiente() const { return ambiente_; }

    // State, as the main window holds it for the whole run.
    std::string locainiServidor;
    std::string sServidor;
    std::string sPath;
    std::string sBanco;
    std::string it_sSql;
    std::string it_sListaDepartamentoUsuario;
    std::string it_sListaIDOperacaoComercial;
    std::string it_sMensagem1;
    std::string it_sMensagem2;
    std::string it_sMensagem3;
    std::int32_t it_iUsuario = 0;
    std::int32_t it_iQtdeNovosDocs = 0;
    std::unique_ptr<fb::Consulta> qryPesquisa;
    std::unique_ptr<fb::Conexao> IBD_BancoDados;
    fb::Transacao* IBT_BancoDados = nullptr;                 // the connection's default transaction
    std::unique_ptr<fb::Consulta> consultaPendenciasDepto_;  // released with the connection
    std::unique_ptr<fb::Consulta> consultaAvisarPendenciasDepto_;  // the same
    std::vector<std::string> it_sMensagensSistema;
    std::int32_t it_iNumeroMensagemSistema = 0;
    // Recorded by the connection step; read by the update steps.
    update::ContextoAtualizacao contextoAtualizacao;

    // True when the start-up stopped on an error; the watch then runs without it.
    bool inicioFalhou() const { return inicioFalhou_; }

private:
    void executarPassosInicio();
    // Asks the site for the ERP version's file in the background, once the version can be
    // read; nothing when no site is set or the version cannot be read yet.
    void IniciarPedidoVersao();
    // Leaves the rules (ProgramaEncerrado with code 0) once the program was asked to end.
    void VerificarEncerramento() const;

    bool inicioFalhou_ = false;
    bool saidaDuranteCaixa_ = false;  // an open box was closed by the exit conditions
    // The pending operations were recorded (VerificarPendenciasDepto ran to its end): until
    // then the watch records them instead of announcing them.
    bool pendenciasRegistradas_ = false;
    bool encerrado_ = false;  // the exit path ran
    bool erroVigiaMostrado_ = false;

    platform::Plataforma& plataforma_;
    config::Ambiente ambiente_;
    // The version request of this start-up, answered at the version check.
    std::unique_ptr<update::PedidoVersaoErp> pedidoVersao_;
    // The ERP's processes, for the watch: either name keeps the program.
    platform::ProcuraProcessos procuraErp_{config::kProgramasErp};
};

// The statement of LerCampoUsuario.
std::string SqlLerCampoUsuario(const std::string& campo, std::int32_t usuario);

// The user id of the command line, in decimal; anything else throws std::invalid_argument with
// the usual conversion message.
std::int32_t ConverterUsuario(const std::string& texto);

// The eight header items of the notice.
std::vector<std::string> CabecalhoMensagens(const std::string& nomeAcesso);
// The notice file's bytes: every item followed by CR LF.
std::string ConteudoArquivoMensagens(const std::vector<std::string>& itens);

}  // namespace melkora::app
