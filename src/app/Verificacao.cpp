#include "app/Verificacao.h"
#include "app/LinhaComando.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

#include "app/PassosInicio.h"
#include "config/ConexaoLiberada.h"
#include "config/Configuracao.h"
#include "config/NomesFixos.h"
#include "config/PastaDados.h"
#include "db/LeiturasErp.h"
#include "db/ParametrosBanco.h"
#include "platform/Arquivos.h"
#include "platform/Assinatura.h"
#include "platform/ProcuraProcessos.h"
#include "platform/Registro.h"
#include "platform/Saida.h"
#include "platform/Texto.h"
#include "platform/firebird/Banco.h"
#include "update/AssinaturaAtualizador.h"
#include "update/AutoAtualizacao.h"
#include "update/CamposVersao.h"
#include "update/Site.h"
#include "userdata/DepartamentosUsuario.h"

namespace melkora::app {

namespace arquivos = platform::arquivos;
namespace registro = platform::registro;

namespace {

const char* const kNaoVerificado = "não verificado: ";
// A CA bundle is a few hundred kilobytes; anything far larger is no bundle.
constexpr std::size_t kLimiteCertificados = std::size_t{16} << 20;

std::string Aspas(const std::string& texto) {
    return "\"" + texto + "\"";
}

// Gathers the items and writes each to the log as it comes.
class Relator {
public:
    void ok(std::string item, std::string detalhe) {
        adicionar(EstadoItem::Ok, std::move(item), std::move(detalhe));
    }
    void aviso(std::string item, std::string detalhe) {
        adicionar(EstadoItem::Aviso, std::move(item), std::move(detalhe));
    }
    void falha(std::string item, std::string detalhe) {
        adicionar(EstadoItem::Falha, std::move(item), std::move(detalhe));
    }
    RelatorioVerificacao relatorio;

private:
    void adicionar(EstadoItem estado, std::string item, std::string detalhe) {
        // The log line's level tells the state.
        const std::string linha = "verificação: " + item + ": " + detalhe;
        switch (estado) {
            case EstadoItem::Ok:
                registro::info(linha);
                break;
            case EstadoItem::Aviso:
                registro::aviso(linha);
                break;
            case EstadoItem::Falha:
                registro::erro(linha);
                break;
        }
        relatorio.itens.push_back({std::move(item), estado, std::move(detalhe)});
    }
};

// What the items find and the later ones use.
struct Achados {
    config::ConfiguracaoErp erp;
    config::PastaDados dados;
    std::optional<update::ContextoAtualizacao> contexto;
    std::optional<std::string> stringConexao;
    std::unique_ptr<fb::Conexao> conexao;  // open when the connection succeeded
};

class Verificador {
public:
    Verificador(const config::Ambiente& ambiente, const std::optional<std::string>& usuario)
        : ambiente_(ambiente), configuracoes_(ambiente.configuracoes), usuario_(usuario) {}

    RelatorioVerificacao executar() {
        iniErp();
        pastaDados();
        pastaAtualizacao();
        conexao();
        if (usuario_) {
            usuario();
        }
        processoErp();
        conectado();
        site();
        atualizador();
        copiaPrograma();
        chaves();
        assinantes();
        certificados();
        if (a_.conexao) {
            a_.conexao->fechar();
        }
        return std::move(r_.relatorio);
    }

private:
    // FALHA when missing: without it no server INI is named and the start-up ends with "Não foi
    // encontrado o arquivo de inicialização". The server INI: FALHA when it is not named or not
    // there, for the same reason.
    void iniErp() {
        // Read as the start-up reads it: a missing ERP INI names nothing.
        a_.erp = config::LerIniErp(ambiente_.pastaPrograma());
        const std::string& caminho = a_.erp.iniErp;
        if (arquivos::arquivoExiste(caminho)) {
            r_.ok("INI do ERP", caminho);
        } else {
            r_.falha("INI do ERP", "não encontrado: " + caminho);
        }
        const std::string& iniServidor = a_.erp.iniServidor;
        if (a_.erp.iniServidorExiste) {
            r_.ok("INI do servidor", iniServidor);
        } else if (iniServidor.empty()) {
            r_.falha("INI do servidor",
                     "nenhum: [IniServidor] nomearquivo vazio ou ausente em " + caminho);
        } else {
            r_.falha("INI do servidor", "não encontrado: " + iniServidor);
        }
    }

    // FALHA when it cannot be established: the watch would end the program at its first tick.
    // A server INI named without a folder gives none, and no flag file: AVISO.
    void pastaDados() {
        a_.dados = config::LocalizarPastaDados(ambiente_.pastaPrograma());
        if (!a_.dados.falha.empty()) {
            r_.falha("Pasta de dados", a_.dados.falha + ": " + a_.dados.procurado);
        } else if (a_.dados.pasta.empty()) {
            r_.aviso("Pasta de dados", "o INI do servidor " + a_.dados.procurado +
                                           " não tem pasta: não há Conectado.txt a ler");
        } else {
            r_.ok("Pasta de dados", a_.dados.pasta);
        }
    }

    // "Update" beside the server INI's folder, as the self-update takes it. AVISO when missing:
    // the start-up creates it, and only a folder that cannot be created would stop it later.
    void pastaAtualizacao() {
        if (a_.erp.iniServidor.empty()) {
            r_.aviso("Pasta de atualização", std::string(kNaoVerificado) + "sem INI do servidor");
            return;
        }
        a_.contexto =
            update::RegistrarContextoAtualizacao(ambiente_.caminhoPrograma, a_.erp.iniServidor);
        const std::string& pasta = a_.contexto->sPastaAtualizacao;
        if (arquivos::pastaExiste(pasta)) {
            r_.ok("Pasta de atualização", pasta);
        } else {
            r_.aviso("Pasta de atualização",
                     "não existe: " + pasta + " (a inicialização tentaria criá-la)");
        }
    }

    // The connection string never holds the password, and the password is never shown: only
    // the user name is. FALHA when the string is empty or the attachment fails, as the start-up
    // then ends.
    void conexao() {
        clienteFirebird();
        if (!a_.erp.iniServidorExiste) {
            r_.aviso("String de conexão", std::string(kNaoVerificado) + "sem INI do servidor");
            r_.aviso("Conexão", std::string(kNaoVerificado) + "sem INI do servidor");
            return;
        }
        a_.stringConexao = a_.erp.stringConexao();
        if (platform::texto::aparar(*a_.stringConexao).empty()) {
            r_.falha("String de conexão",
                     "vazia: [Database] sem Servidor, path e name em " + a_.erp.iniServidor);
        } else {
            r_.ok("String de conexão",
                  Aspas(*a_.stringConexao) + ", usuário " + Aspas(configuracoes_.usuarioBanco));
        }

        const fb::ParametrosConexao parametros = db::ParametrosBanco(configuracoes_);
        std::unique_ptr<fb::Conexao> conexao;
        const auto inicio = std::chrono::steady_clock::now();
        try {
            conexao = std::make_unique<fb::Conexao>(fb::carregarCliente());
            conexao->conectar(*a_.stringConexao, parametros);
        } catch (const std::exception& erro) {
            r_.falha("Conexão", db::MotivoFalhaBanco(erro));
            return;
        }
        const auto milissegundos = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - inicio)
                                       .count();
        std::string versao;
        try {
            fb::Consulta consulta(*conexao);
            consulta.sql(
                "select rdb$get_context('SYSTEM', 'ENGINE_VERSION') as VERSAO from rdb$database");
            consulta.abrir();
            versao = consulta.texto("VERSAO");
        } catch (const std::exception&) {
            // An engine older than the context variable: the connection is what matters.
        }
        r_.ok("Conexão", "Firebird " +
                             (versao.empty() ? std::string("(versão desconhecida)") : versao) +
                             ", usuário " + Aspas(configuracoes_.usuarioBanco) + ", " +
                             std::to_string(milissegundos) + " ms");
        a_.conexao = std::move(conexao);
    }

    // The client library the connection would use: its file, version and bitness. FALHA when it
    // cannot be loaded (the reason names a file of the other bitness), as no connection opens.
    void clienteFirebird() {
        try {
            const fb::InformacoesCliente cliente = fb::informacoesCliente(*fb::carregarCliente());
            r_.ok("Cliente do Firebird",
                  cliente.arquivo + ", " +
                      (cliente.versao.empty() ? std::string("versão desconhecida")
                                              : "versão " + cliente.versao) +
                      ", " + std::to_string(cliente.bits) + " bits");
        } catch (const std::exception& erro) {
            r_.falha("Cliente do Firebird", db::MotivoFalhaBanco(erro));
        }
    }

    // The user's login name and department list, with the start-up's own lookups. FALHA for an
    // id that is no integer (the start-up stops before anything else) and for a database error
    // (the start-up stops with the standard error box). A user without a login name: AVISO.
    void usuario() {
        std::int32_t id = 0;
        try {
            id = ConverterUsuario(*usuario_);
        } catch (const std::exception& erro) {
            r_.falha("Usuário", erro.what());
            r_.aviso("Departamentos", std::string(kNaoVerificado) + "id do usuário inválido");
            return;
        }
        if (!a_.conexao) {
            r_.aviso("Usuário", std::string(kNaoVerificado) + "sem conexão");
            r_.aviso("Departamentos", std::string(kNaoVerificado) + "sem conexão");
            return;
        }
        const std::string rotulo = "id " + std::to_string(id) + ": ";
        try {
            const std::string nome = db::ObterNomeAcesso(id, *a_.conexao);
            if (nome.empty()) {
                r_.aviso("Usuário", rotulo + "sem NM_ACESSO em SIS_USUARIO (usuário inexistente?)");
            } else {
                r_.ok("Usuário", rotulo + "NM_ACESSO " + Aspas(nome));
            }
        } catch (const std::exception& erro) {
            r_.falha("Usuário", rotulo + db::MotivoFalhaBanco(erro));
        }
        try {
            const std::string lista = userdata::ObterDepartamentosUsuario(id, *a_.conexao);
            r_.ok("Departamentos", lista.empty() ? "nenhum departamento marcado" : lista);
        } catch (const std::exception& erro) {
            r_.falha("Departamentos", db::MotivoFalhaBanco(erro));
        }
    }

    // AVISO when no ERP process runs: the program would end at its first tick.
    void processoErp() {
        for (const std::string& nome : config::kProgramasErp) {
            if (platform::ProcessoEmExecucao(nome)) {
                r_.ok("Processo do ERP", nome + " em execução");
                return;
            }
        }
        r_.aviso("Processo do ERP", "nem " + config::kProgramasErp[0] + " nem " +
                                        config::kProgramasErp[1] +
                                        " em execução: o programa terminaria no primeiro tique");
    }

    // Absent or any first line: OK. "DESCONECTAR": AVISO, the program would end at its first
    // tick. Unreadable: AVISO, the program would show its message and stay.
    void conectado() {
        if (!a_.dados.falha.empty()) {
            r_.aviso("Conectado.txt", std::string(kNaoVerificado) + "sem pasta de dados");
            return;
        }
        if (a_.dados.pasta.empty() || !arquivos::pastaExiste(a_.dados.pasta)) {
            r_.ok("Conectado.txt", "sem pasta de dados, nenhum arquivo a ler");
            return;
        }
        const std::string arquivo = config::ArquivoConectado(a_.dados.pasta);
        if (!arquivos::arquivoExiste(arquivo)) {
            r_.ok("Conectado.txt", "ausente: " + arquivo);
            return;
        }
        std::string linha;
        try {
            linha = config::PrimeiraLinhaConectado(a_.dados.pasta);
        } catch (const std::exception&) {
            r_.aviso("Conectado.txt", "não foi possível ler " + arquivo +
                                          " (o programa avisaria a cada tique e seguiria)");
            return;
        }
        if (config::PedeDesconexao(linha)) {
            r_.aviso("Conectado.txt", arquivo +
                                          ": primeira linha \"DESCONECTAR\": o programa "
                                          "terminaria no primeiro tique");
        } else {
            r_.ok("Conectado.txt", arquivo + ": primeira linha " + Aspas(linha));
        }
    }

    // The site as the start-up asks it: https, else http. AVISO when not configured or when
    // nothing answers there; the version, published or not, comes as its own item: AVISO when
    // the start-up would add its "nova versão" entry. Every answer is read in memory and
    // discarded.
    void site() {
        std::string versao;
        std::string notaVersao;
        bool temVersao = false;
        if (a_.conexao) {
            try {
                versao = versaoErp(notaVersao);
                temVersao = true;
            } catch (const std::exception& erro) {
                versao = db::MotivoFalhaBanco(erro);
            }
        }

        bool versaoPublicada = false;
        std::string urlVersao;
        if (!update::SiteConfigurado(configuracoes_)) {
            r_.aviso("Site",
                     "HostSite não configurado: sem verificação de versão, e um atualizador "
                     "ausente não poderia ser baixado");
        } else {
            // The address the start-up would take, and what it fell back from.
            const std::string endereco = update::ObterEnderecoSite(configuracoes_);
            const std::string https = "https://" + configuracoes_.hostSite;
            const std::string http = "http://" + configuracoes_.hostSite;
            const bool httpsResponde = endereco == https;
            if (temVersao) {
                urlVersao = update::UrlVersaoErp(endereco, versao);
                versaoPublicada = update::UrlAcessivel(configuracoes_, urlVersao);
            }
            // A site without a root page still answers when it serves the version's file.
            const bool respondeu =
                httpsResponde || versaoPublicada || update::UrlAcessivel(configuracoes_, http);
            if (!respondeu) {
                r_.aviso("Site", "nem " + https + " nem " + http + " responderam");
            } else if (httpsResponde) {
                r_.ok("Site", https + " responde");
            } else {
                r_.ok("Site", https + " não respondeu; usado " + http);
            }
        }

        const std::string naBase = "na base " + Aspas(versao) + notaVersao;
        if (!a_.conexao) {
            r_.aviso("Versão do ERP", std::string(kNaoVerificado) + "sem conexão");
        } else if (!temVersao) {
            r_.falha("Versão do ERP", versao);
        } else if (!update::SiteConfigurado(configuracoes_)) {
            r_.ok("Versão do ERP", naBase + "; não comparada, sem site");
        } else if (versaoPublicada) {
            r_.ok("Versão do ERP", naBase + ", publicada: " + urlVersao);
        } else {
            r_.aviso("Versão do ERP", naBase + ", não publicada em " + urlVersao +
                                          ": a inicialização avisaria de uma nova versão");
        }
    }

    // The version the start-up would compare: without the column, the one it would create it
    // with. Read only: the column is looked for, never added.
    std::string versaoErp(std::string& nota) {
        if (!update::ColunaParametroExiste(*a_.conexao, "VERSAO_ERP")) {
            nota = " (coluna TAB_PARAMETRO.VERSAO_ERP ausente: a inicialização a criaria)";
            return update::kVersaoInicial;
        }
        return db::ObterVersaoErp(*a_.conexao);
    }

    bool marcadorDepuracao() const {
        return update::MarcadorDepuracaoPresente(ambiente_.pastaPrograma());
    }

    // Present: OK. Missing: the start-up would fetch it, which needs the site and a signature
    // check that can pass (a valid key; on Windows a signers setting that lists nothing or a
    // valid thumbprint); AVISO when both are there, FALHA when not (the start-up would end with its
    // download message). With the developer marker the self-update does not run: AVISO.
    void atualizador() {
        if (!a_.contexto) {
            r_.aviso("Atualizador", std::string(kNaoVerificado) + "sem pasta de atualização");
            return;
        }
        const std::string caminho = update::CaminhoAtualizador(*a_.contexto);
        if (arquivos::arquivoExiste(caminho)) {
            r_.ok("Atualizador", caminho);
        } else if (marcadorDepuracao()) {
            r_.aviso("Atualizador", "ausente: " + caminho + " (não procurado enquanto houver " +
                                        config::kMarcadorDepuracao + ")");
        } else if (update::SiteConfigurado(configuracoes_) &&
                   update::AlgumAtualizadorAceito(configuracoes_)) {
            r_.aviso("Atualizador", "ausente: " + caminho + "; a inicialização o baixaria do site");
        } else if (authenticode()) {
            r_.falha("Atualizador", "ausente: " + caminho +
                                        "; sem site, ou com AssinantesAtualizador sem impressão "
                                        "válida, não seria baixado, e o programa terminaria");
        } else {
            r_.falha("Atualizador", "ausente: " + caminho +
                                        "; sem site ou sem chave válida não seria baixado, e o "
                                        "programa terminaria");
        }
    }

    // The copy of the program in the update folder. Missing: FALHA, the start-up ends. Another
    // time than the running program's: AVISO, the start-up would hand over to the updater. The
    // developer marker skips the self-update: AVISO.
    void copiaPrograma() {
        if (!a_.contexto) {
            r_.aviso("Cópia do programa", std::string(kNaoVerificado) + "sem pasta de atualização");
            return;
        }
        if (marcadorDepuracao()) {
            r_.aviso("Cópia do programa", std::string(config::kMarcadorDepuracao) + " em " +
                                              ambiente_.pastaPrograma() +
                                              ": a autoatualização não roda");
            return;
        }
        const std::string copia = update::CaminhoCopiaPrograma(*a_.contexto);
        if (!arquivos::arquivoExiste(copia)) {
            r_.falha("Cópia do programa", "não encontrada: " + copia + "; o programa terminaria");
            return;
        }
        const platform::Regional regional;
        const std::string dataPrograma =
            update::DataArquivoTexto(regional, ambiente_.caminhoPrograma);
        const std::string dataCopia = update::DataArquivoTexto(regional, copia);
        if (update::CopiaEmDia(regional, *a_.contexto)) {
            r_.ok("Cópia do programa", copia + " (" + dataCopia + ")");
        } else {
            r_.aviso("Cópia do programa", copia + " (" + dataCopia + ") difere de " +
                                              ambiente_.caminhoPrograma + " (" + dataPrograma +
                                              "): a inicialização chamaria o atualizador");
        }
    }

    // AVISO with no valid key (no downloaded updater would be accepted) or with items that are
    // no key (a pasted key cut short, say).
    void chaves() {
        if (authenticode()) {
            r_.ok("Chaves do atualizador",
                  "não usadas neste sistema: vale a assinatura Authenticode do próprio arquivo, "
                  "verificada pelo Windows (veja Assinantes do atualizador)");
            return;
        }
        const std::string& configuracao = configuracoes_.chavesAtualizador;
        const std::size_t itens = update::ItensConfiguracao(configuracao);
        const std::size_t validas = update::ChavesAtualizador(configuracao).size();
        const std::size_t invalidas = itens > validas ? itens - validas : 0;
        std::string detalhe = std::to_string(validas) + " chave(s) válida(s)";
        if (invalidas > 0) {
            detalhe += ", " + std::to_string(invalidas) + " item(ns) que não são chave ignorado(s)";
        }
        if (validas == 0) {
            r_.aviso("Chaves do atualizador",
                     detalhe + ": nenhum atualizador baixado seria aceito");
        } else if (invalidas > 0) {
            r_.aviso("Chaves do atualizador", detalhe);
        } else {
            r_.ok("Chaves do atualizador", detalhe);
        }
    }

    // Windows: AVISO while the setting lists nothing (any signer it trusts, over https only),
    // with items that are no thumbprint, and when none is (no downloaded updater would be
    // accepted).
    void assinantes() {
        const char* const item = "Assinantes do atualizador";
        const std::string& configuracao = configuracoes_.assinantesAtualizador;
        if (!authenticode()) {
            r_.ok(item,
                  "não usados neste sistema: vale a assinatura Ed25519 (.sig) por uma das "
                  "ChavesAtualizador");
            return;
        }
        const std::size_t itens = update::ItensConfiguracao(configuracao);
        const auto impressoes = update::AssinantesAtualizador(configuracao);
        if (itens == 0) {
            r_.aviso(item,
                     "AssinantesAtualizador vazio: qualquer assinante em que o Windows confia, só "
                     "para um atualizador baixado por https://; por http:// nenhum seria aceito");
            return;
        }
        if (impressoes.empty()) {
            r_.aviso(item, std::to_string(itens) +
                               " item(ns), nenhum uma impressão SHA-256: nenhum atualizador "
                               "baixado seria aceito");
            return;
        }
        std::string detalhe = "só o(s) assinante(s) de SHA-256 ";
        for (std::size_t i = 0; i < impressoes.size(); ++i) {
            detalhe += (i > 0 ? ", " : "") + impressoes[i];
        }
        if (itens > impressoes.size()) {
            r_.aviso(item, detalhe + "; " + std::to_string(itens - impressoes.size()) +
                               " item(ns) que não são impressão SHA-256 ignorado(s)");
        } else {
            r_.ok(item, detalhe);
        }
    }

    static bool authenticode() {
        return platform::assinatura::verificacaoDoSistema() ==
               platform::assinatura::Verificacao::Authenticode;
    }

    // A configured bundle must be readable and hold a certificate, or every https request
    // fails and the site is asked over http: AVISO.
    void certificados() {
        const std::string& caminho = configuracoes_.certificadosCA;
        if (caminho.empty()) {
            r_.ok("Certificados CA", "os do sistema");
            return;
        }
        const auto conteudo = arquivos::lerArquivo(caminho, kLimiteCertificados);
        if (!conteudo) {
            r_.aviso("Certificados CA", "não foi possível ler " + caminho);
        } else if (conteudo->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            r_.aviso("Certificados CA", caminho + " não tem certificado PEM");
        } else {
            r_.ok("Certificados CA", caminho);
        }
    }

    const config::Ambiente& ambiente_;
    const config::Configuracoes& configuracoes_;
    const std::optional<std::string>& usuario_;
    Relator r_;
    Achados a_;
};

}  // namespace

RelatorioVerificacao VerificarInstalacao(const config::Ambiente& ambiente,
                                         const std::optional<std::string>& usuario) {
    try {
        return Verificador(ambiente, usuario).executar();
    } catch (const std::exception& erro) {
        // Every item catches what it expects; anything else still makes a report.
        RelatorioVerificacao relatorio;
        relatorio.itens.push_back({"Verificação", EstadoItem::Falha, erro.what()});
        registro::erro(std::string("verificação: ") + erro.what());
        return relatorio;
    }
}

int ResponderVerificacao(const config::Ambiente& ambiente,
                         const std::vector<std::string>& argumentos) {
    int codigo = 1;
    const OpcoesVerificacao opcoes = InterpretarVerificacao(argumentos);
    if (!opcoes.erro.empty()) {
        platform::saida::escreverErro("melkoraAssistente --verificar: " + opcoes.erro + "\n");
        platform::registro::erro("verificação: " + opcoes.erro);
    } else {
        const RelatorioVerificacao relatorio = VerificarInstalacao(ambiente, opcoes.usuario);
        codigo = relatorio.codigo();
        const std::string texto =
            opcoes.json ? FormatarRelatorioJson(relatorio) : FormatarRelatorioTexto(relatorio);
        // The verdict is the answer; a report that cannot be written (a closed pipe, a full
        // disk) does not change it.
        if (!platform::saida::escrever(texto)) {
            platform::registro::aviso("verificação: o relatório não pôde ser escrito");
        }
    }
    return codigo;
}

}  // namespace melkora::app
