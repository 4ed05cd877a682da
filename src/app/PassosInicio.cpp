#include "app/PassosInicio.h"

#include <chrono>
#include <stdexcept>

#include "app/ArquivoMensagens.h"
#include "checks/ConectadoServidor.h"
#include "checks/ContasPagar.h"
#include "checks/DocumentosPendentes.h"
#include "checks/EmailsPendentes.h"
#include "checks/NFe.h"
#include "checks/PendenciasDepto.h"
#include "db/ConexaoBanco.h"
#include "db/LeiturasErp.h"
#include "db/ParametrosBanco.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "platform/Registro.h"
#include "update/AutoAtualizacao.h"
#include "update/Site.h"
#include "update/VersaoSistema.h"
#include "userdata/DepartamentosUsuario.h"
#include "userdata/ProdutosUsuario.h"

namespace melkora::app {

namespace arquivos = platform::arquivos;
namespace registro = platform::registro;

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

std::int32_t UsuarioDaLinhaComando(const std::vector<std::string>& argumentos) {
    if (!argumentos.empty() && !argumentos.front().empty()) {
        return ConverterUsuario(argumentos.front());
    }
    return 0;
}

config::ConfiguracaoErp LerConfiguracao(platform::Ui& ui, const std::string& pastaPrograma) {
    try {
        return config::LerConfiguracao(pastaPrograma);
    } catch (const config::IniServidorAusente& erro) {
        ui.mensagem(erro.what(), "Aviso do Sistema", platform::Icone::Erro);
        throw ProgramaEncerrado();
    }
}

std::unique_ptr<db::Sessao> ConectarBancoDados(platform::Ui& ui,
                                               const config::Configuracoes& configuracoes,
                                               const std::string& stringConexao,
                                               std::int32_t usuario) {
    return std::make_unique<db::Sessao>(
        db::ConectarBancoDados(ui, stringConexao, db::ParametrosBanco(configuracoes)), usuario);
}

std::unique_ptr<update::PedidoVersaoErp> IniciarPedidoVersao(
    const config::Configuracoes& configuracoes) {
    if (!update::SiteConfigurado(configuracoes)) {
        return nullptr;
    }
    registro::info("site " + configuracoes.hostSite + ": sondagem https iniciada");
    return std::make_unique<update::PedidoVersaoErp>(configuracoes);
}

bool PedirVersaoErp(update::PedidoVersaoErp& pedido, fb::Conexao& conexao) {
    std::string versao;
    try {
        versao = db::ObterVersaoErp(conexao);
    } catch (const fb::Erro& erro) {
        // An older database has no version column before the self-update adds it; the check
        // itself reads the version again and reports what still fails.
        registro::info(std::string("versão do ERP ainda não legível: ") + erro.what());
        return false;
    }
    registro::info("versão do ERP " + versao + ": pedido ao site iniciado");
    pedido.pedir(versao);
    return true;
}

void AtualizarProdutosUsuario(platform::Plataforma& plataforma, db::Sessao& sessao) {
    const std::string resultado =
        userdata::AtualizarProdutosUsuario(plataforma, sessao.usuario(), "N", sessao.conexao());
    registro::info("produtos do usuário: " + resultado);
    if (resultado != "OK") {
        plataforma.ui.mensagem(
            "ATENÇÃO: Não foi possível atualizar as restrições de acesso por produto do seu "
            "usuário. Execute o processamento para Atualizar a sua lista de produtos, "
            "marcando a opção para Forçar a atualização.",
            "Aviso do Sistema", platform::Icone::Aviso);
    }
}

void ApagarArquivoMensagens(platform::Plataforma& plataforma, const std::string& caminho) {
    if (arquivos::arquivoExiste(caminho)) {
        arquivos::apagarArquivo(caminho);
        plataforma.relogio.esperar(std::chrono::milliseconds(2000));
    }
}

void VerificarVersaoSistema(platform::Ui& ui, const config::Ambiente& ambiente,
                            const update::ContextoAtualizacao& contexto,
                            update::PedidoVersaoErp* pedido, db::Sessao& sessao,
                            checks::Aviso& aviso) {
    const bool novaVersao =
        update::VerificarVersaoSistema(ambiente.configuracoes, contexto, pedido, sessao.conexao(),
                                       [&ui] { return ui.encerramentoPedido(); });
    if (ui.encerramentoPedido()) {
        throw ProgramaEncerrado(0);  // the wait for the site was cut short
    }
    if (novaVersao) {
        aviso.AdicionarMensagemSistema(
            "ATUALIZAÇÃO: Já está disponível uma nova versão do sistema melkora Zazivid. Faça a "
            "atualização assim que possível.");
    }
}

void ExecutarInicio(platform::Plataforma& plataforma, const config::Ambiente& ambiente,
                    Execucao& execucao, const std::function<void()>& verificarEncerramento) {
    auto& ui = plataforma.ui;
    // Each step to the log with its time; a request to end is honoured between steps.
    auto passo = [&](const char* nome, auto&& executar) {
        const auto inicio = std::chrono::steady_clock::now();
        executar();
        registro::info(std::string("início: ") + nome + " em " +
                       registro::milissegundosDesde(inicio));
        verificarEncerramento();
    };
    auto verificacao = [&](const char* nome, auto&& verificar) {
        const auto inicio = std::chrono::steady_clock::now();
        const std::size_t antes = execucao.aviso.itens().size();
        verificar();
        registro::info(std::string("verificação ") + nome + ": " +
                       std::to_string(execucao.aviso.itens().size() - antes) + " item(ns) em " +
                       registro::milissegundosDesde(inicio));
        verificarEncerramento();
    };

    // 1. The user of the command line.
    const std::int32_t usuario = UsuarioDaLinhaComando(ambiente.argumentos);
    registro::info("usuário " + std::to_string(usuario));

    // The site's host is a setting of the program, not of the ERP's files: its probe runs
    // beside the configuration, the connection and the self-update. What still runs of it
    // when the start-up leaves is not needed any more.
    execucao.pedidoVersao = IniciarPedidoVersao(ambiente.configuracoes);
    struct PararPedido {
        update::PedidoVersaoErp* pedido;
        ~PararPedido() {
            if (pedido != nullptr) {
                pedido->parar();
            }
        }
    } pararPedido{execucao.pedidoVersao.get()};

    // 2. and 3. The ERP's configuration and the connection.
    config::ConfiguracaoErp configuracao;
    passo("configuração", [&] { configuracao = LerConfiguracao(ui, ambiente.pastaPrograma()); });
    passo("conexão", [&] {
        execucao.sessao =
            ConectarBancoDados(ui, ambiente.configuracoes, configuracao.stringConexao(), usuario);
        execucao.contextoAtualizacao = update::RegistrarContextoAtualizacao(
            ambiente.caminhoPrograma, configuracao.iniServidor);
    });
    db::Sessao& sessao = *execucao.sessao;
    // The site's answer is waited for only at the version check, so a slow site costs the
    // start-up what is left of its time after the database work.
    auto& pedido = execucao.pedidoVersao;
    const bool versaoPedida = pedido && PedirVersaoErp(*pedido, sessao.conexao());

    // 4. to 6. The tray's hint, the self-update, the waiting messages.
    ui.definirDicaBandeja("melkora Assistente");
    passo("atualização do assistente", [&] {
        update::AtualizarAssistente(plataforma, ambiente.configuracoes,
                                    execucao.contextoAtualizacao, sessao.conexao(), 1);
        ui.processarMensagens();
    });
    if (pedido && !versaoPedida) {
        // The self-update has just added the version column.
        PedirVersaoErp(*pedido, sessao.conexao());
    }

    // 7. and 8. The user's departments and product access.
    passo("departamentos do usuário", [&] {
        sessao.departamentos = userdata::ObterDepartamentosUsuario(usuario, sessao.conexao());
    });
    passo("produtos do usuário", [&] { AtualizarProdutosUsuario(plataforma, sessao); });

    // 9. to 11. The last notice goes; the new one starts with its header.
    const std::string caminho = CaminhoArquivoMensagens(ambiente.pastaPrograma());
    ApagarArquivoMensagens(plataforma, caminho);
    auto& aviso = execucao.aviso;
    aviso.iniciar(db::ObterNomeAcesso(usuario, sessao.conexao()));

    // 12. The checks, in this order.
    verificacao("VerificarVersaoSistema", [&] {
        VerificarVersaoSistema(ui, ambiente, execucao.contextoAtualizacao,
                               execucao.pedidoVersao.get(), sessao, aviso);
    });
    verificacao("VerificarConectadoServidor",
                [&] { checks::VerificarConectadoServidor(sessao, aviso); });
    verificacao("VerificarPendenciasDepto",
                [&] { checks::VerificarPendenciasDepto(sessao, execucao.pendencias, &aviso); });
    verificacao("VerificarDocumentosPendentes", [&] {
        checks::VerificarDocumentosPendentes(sessao, plataforma.relogio.hoje(), aviso);
    });
    verificacao("VerificarNFe",
                [&] { checks::VerificarNFe(sessao, ambiente.pastaPrograma(), aviso); });
    verificacao("VerificarEmailsPendentes", [&] {
        checks::VerificarEmailsPendentes(sessao, plataforma.relogio.agora(), plataforma.regional,
                                         aviso);
    });
    verificacao("VerificarContasPagar",
                [&] { checks::VerificarContasPagar(sessao, plataforma.regional, aviso); });

    // 13. and 14. The notice saved, and opened when it has entries.
    GravarMensagens(aviso, caminho, plataforma.shell);
    registro::info("aviso gravado em " + caminho + " com " +
                   std::to_string(aviso.itens().size() - checks::Aviso::kItensCabecalho) +
                   " item(ns) após o cabeçalho");

    // 15. The watch.
    ui.ligarTimer(true);
}

}  // namespace melkora::app
