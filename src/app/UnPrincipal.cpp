#include "app/UnPrincipal.h"

#include <chrono>
#include <functional>
#include <stdexcept>

#include "config/NomesFixos.h"
#include "db/LeiturasErp.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "platform/PaginaSistema.h"
#include "platform/Registro.h"
#include "update/AutoAtualizacao.h"
#include "update/Site.h"
#include "userdata/DepartamentosUsuario.h"
#include "userdata/ProdutosUsuario.h"

namespace melkora::app {

namespace arquivos = platform::arquivos;
namespace registro = platform::registro;

namespace {

const char* const kDicaInicioFalhou = "melkora Assistente: a inicialização falhou";
constexpr std::size_t kItensCabecalho = 8;
// The box watch looks as often as the watch's timer.
constexpr std::chrono::milliseconds kIntervaloVigiaCaixas{10000};

}  // namespace

// The ERP passes the user id in decimal; anything else is refused with the usual conversion
// message, before anything is read or written.
std::int32_t ConverterUsuario(const std::string& texto) {
    std::size_t i = 0;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) {
        negativo = texto[i] == '-';
        ++i;
    }
    std::int64_t valor = 0;
    bool algarismo = false;
    for (; i < texto.size(); ++i) {
        char c = texto[i];
        if (c < '0' || c > '9') {
            algarismo = false;
            break;
        }
        algarismo = true;
        valor = valor * 10 + (c - '0');
        if (valor > 2147483648LL) {
            break;
        }
    }
    if (algarismo && i == texto.size()) {
        std::int64_t resultado = negativo ? -valor : valor;
        if (resultado >= -2147483648LL && resultado <= 2147483647LL) {
            return static_cast<std::int32_t>(resultado);
        }
    }
    throw std::invalid_argument("'" + texto + "' não é um valor inteiro válido");
}

std::vector<std::string> CabecalhoMensagens(const std::string& nomeAcesso) {
    return {
        "Olá, " + nomeAcesso + ".",
        "Esta mensagem foi gerada pelo melkora Assistente.",
        "Sempre que você abrir o sistema eu farei estas verificações para ter certeza que está "
        "tudo em ordem.",
        "Veja abaixo algumas pendências que encontrei na sua base de dados.",
        "É importante que avalie cada um destes itens e tome as medidas necessárias.",
        "Caso tenha alguma dúvida em como proceder, entre em contato com o suporte técnico da "
        "melkora.",
        "Obrigado pela atenção.",
        "\rREGISTRO DE OCORRÊNCIAS:",
    };
}

std::string ConteudoArquivoMensagens(const std::vector<std::string>& itens) {
    std::string conteudo;
    for (const auto& item : itens) {
        conteudo += item;
        conteudo += "\r\n";
    }
    return conteudo;
}

// No box outlives the ERP, of the start-up or of the watch: an open box must not keep the
// instance (and its single-instance mark) until someone clicks OK. The exit conditions are
// looked at while one is open; the path that showed it then ends the program with its code.
TfrmPrincipal::TfrmPrincipal(platform::Plataforma& plataforma, config::Ambiente ambiente)
    : plataforma_(plataforma), ambiente_(std::move(ambiente)) {
    plataforma_.ui.vigiarCaixas(kIntervaloVigiaCaixas, [this] { return SaidaDuranteCaixa(); });
}

TfrmPrincipal::~TfrmPrincipal() {
    plataforma_.ui.vigiarCaixas({}, nullptr);
    pedidoVersao_.reset();
    qryPesquisa.reset();
    DesconectarBancoDados();
}

std::string TfrmPrincipal::caminhoArquivoMensagens() const {
    return arquivos::juntar(ambiente_.pastaPrograma(), config::kArquivoMensagens);
}

void TfrmPrincipal::FormCreate() {
    auto& ui = plataforma_.ui;
    // The fatal boxes of the start-up end the program with 1 however they close.
    try {
        executarPassosInicio();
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

void TfrmPrincipal::executarPassosInicio() {
    auto& ui = plataforma_.ui;
    // Each step to the log with its time; a request to end is honoured between steps.
    auto passo = [&](const char* nome, auto&& executar) {
        const auto inicio = std::chrono::steady_clock::now();
        executar();
        registro::info(std::string("início: ") + nome + " em " +
                       registro::milissegundosDesde(inicio));
        VerificarEncerramento();
    };
    auto verificacao = [&](const char* nome, auto&& verificar) {
        const auto inicio = std::chrono::steady_clock::now();
        const std::size_t antes = it_sMensagensSistema.size();
        std::invoke(verificar, *this);
        registro::info(std::string("verificação ") + nome + ": " +
                       std::to_string(it_sMensagensSistema.size() - antes) + " item(ns) em " +
                       registro::milissegundosDesde(inicio));
        VerificarEncerramento();
    };

    if (!ambiente_.argumentos.empty() && !ambiente_.argumentos.front().empty()) {
        it_iUsuario = ConverterUsuario(ambiente_.argumentos.front());
    }
    registro::info("usuário " + std::to_string(it_iUsuario));

    std::string stringConexao;
    passo("configuração", [&] { stringConexao = LerConfiguracao(); });
    passo("conexão", [&] { ConectarBancoDados(stringConexao); });
    // The site's answer is waited for only at the version check, so a slow site costs the
    // start-up what is left of its time after the database work.
    IniciarPedidoVersao();
    ui.definirDicaBandeja("melkora Assistente");

    passo("atualização do assistente", [&] {
        update::AtualizarAssistente(plataforma_, ambiente_.configuracoes, contextoAtualizacao,
                                    *IBD_BancoDados, 1);
        ui.processarMensagens();
    });
    if (!pedidoVersao_) {
        IniciarPedidoVersao();  // the self-update has just added the version column
    }
    passo("departamentos do usuário", [&] {
        it_sListaDepartamentoUsuario =
            userdata::ObterDepartamentosUsuario(it_iUsuario, *IBD_BancoDados);
    });
    passo("produtos do usuário", [&] {
        const std::string resultado =
            userdata::AtualizarProdutosUsuario(plataforma_, it_iUsuario, "N", *IBD_BancoDados);
        registro::info("produtos do usuário: " + resultado);
        if (resultado != "OK") {
            ui.mensagem(
                "ATENÇÃO: Não foi possível atualizar as restrições de acesso por produto do seu "
                "usuário. Execute o processamento para Atualizar a sua lista de produtos, "
                "marcando a opção para Forçar a atualização.",
                "Aviso do Sistema", platform::Icone::Aviso);
        }
    });

    const std::string caminho = caminhoArquivoMensagens();
    if (arquivos::arquivoExiste(caminho)) {
        arquivos::apagarArquivo(caminho);
        plataforma_.relogio.esperar(std::chrono::milliseconds(2000));
    }

    it_sMensagensSistema = CabecalhoMensagens(db::ObterNomeAcesso(it_iUsuario, *IBD_BancoDados));
    it_iNumeroMensagemSistema = 1;

    verificacao("VerificarVersaoSistema", &TfrmPrincipal::VerificarVersaoSistema);
    verificacao("VerificarConectadoServidor", &TfrmPrincipal::VerificarConectadoServidor);
    verificacao("VerificarPendenciasDepto",
                [](TfrmPrincipal& frm) { frm.VerificarPendenciasDepto(true); });
    verificacao("VerificarDocumentosPendentes", &TfrmPrincipal::VerificarDocumentosPendentes);
    verificacao("VerificarNFe", &TfrmPrincipal::VerificarNFe);
    verificacao("VerificarEmailsPendentes", &TfrmPrincipal::VerificarEmailsPendentes);
    verificacao("VerificarContasPagar", &TfrmPrincipal::VerificarContasPagar);

    GravarMensagens();
    registro::info("aviso gravado em " + caminho + " com " +
                   std::to_string(it_sMensagensSistema.size() - kItensCabecalho) +
                   " item(ns) após o cabeçalho");
    ui.ligarTimer(true);
}

void TfrmPrincipal::IniciarPedidoVersao() {
    if (!update::SiteConfigurado(ambiente_.configuracoes)) {
        return;
    }
    std::string versao;
    try {
        versao = db::ObterVersaoErp(*IBD_BancoDados);
    } catch (const fb::Erro& erro) {
        // An older database has no version column before the self-update adds it; the check
        // itself reads the version again and reports what still fails.
        registro::info(std::string("versão do ERP ainda não legível: ") + erro.what());
        return;
    }
    registro::info("versão do ERP " + versao + ": pedido ao site iniciado");
    pedidoVersao_ = std::make_unique<update::PedidoVersaoErp>(ambiente_.configuracoes, versao);
}

void TfrmPrincipal::GravarMensagens() {
    // In the code page that the desktop's text viewer reads.
    arquivos::gravarArquivo(
        caminhoArquivoMensagens(),
        platform::texto::paraPaginaSistema(ConteudoArquivoMensagens(it_sMensagensSistema)));
    if (it_sMensagensSistema.size() > kItensCabecalho) {
        AbrirMensagens();
    }
}

// The file is handed to the desktop whenever it exists: no process can bear the notice
// file's name, so a running-process guard would never hold it back.
void TfrmPrincipal::AbrirMensagens() {
    const std::string caminho = caminhoArquivoMensagens();
    if (arquivos::arquivoExiste(caminho)) {
        plataforma_.shell.abrir(caminho);
    }
}

void TfrmPrincipal::Sair1Click() {
    encerrado_ = true;
    DesconectarBancoDados();
    plataforma_.ui.processarMensagens();
    plataforma_.ui.encerrarAplicacao();
}

}  // namespace melkora::app
