#include "update/AutoAtualizacao.h"

#include <chrono>
#include <ctime>

#include "config/NomesFixos.h"
#include "platform/Arquivos.h"
#include "platform/Assinatura.h"
#include "platform/Encerramento.h"
#include "platform/HoraLocal.h"
#include "platform/Registro.h"
#include "platform/Texto.h"
#include "update/AssinaturaAtualizador.h"
#include "update/AvisoAtualizacao.h"
#include "update/CamposVersao.h"
#include "update/Executaveis.h"
#include "update/Site.h"

namespace melkora::update {

namespace arquivos = platform::arquivos;

namespace {

const char* const kTitulo = "Aviso do Sistema";
const char* const kPastaSite = "/update/Atualizacao/melkora%20Vuzuvov/";
const char* const kAtualizadorBaixado = "oldmelkoraAtualizador.exe";
const char* const kVersaoBaixada = "versao.tmp";
constexpr std::size_t kLimiteAssinatura = 64;

bool ehSeparador(char c) {
    return c == '/' || c == '\\';
}

std::string trocarBrancos(const std::string& texto) {
    std::string r;
    for (char c : texto) {
        if (c == ' ') {
            r += "\u00A7";
        } else {
            r += c;
        }
    }
    return r;
}

// The INI path up to and including its second-to-last separator (the last character not
// looked at). A path with fewer separators is taken as an absolute path first, so a relative
// name still gives the folder beside its own; a file in the root gives the root.
std::string prefixoPastaAtualizacao(const std::string& caminhoIni) {
    auto procurar = [](const std::string& caminho) -> std::string::size_type {
        std::string::size_type ultimo = std::string::npos;
        std::string::size_type penultimo = std::string::npos;
        for (std::size_t i = 0; i + 1 < caminho.size(); ++i) {
            if (ehSeparador(caminho[i])) {
                penultimo = ultimo;
                ultimo = i;
            }
        }
        return penultimo;
    };
    if (const auto p = procurar(caminhoIni); p != std::string::npos) {
        return caminhoIni.substr(0, p + 1);
    }
    const std::string absoluto = arquivos::caminhoAbsoluto(caminhoIni);
    if (const auto p = procurar(absoluto); p != std::string::npos) {
        return absoluto.substr(0, p + 1);
    }
    return arquivos::juntar("", "");  // the root
}

[[noreturn]] void encerrar(platform::Ui& ui, const std::string& texto, platform::Icone icone) {
    ui.mensagem(texto, kTitulo, icone);
    throw ProgramaEncerrado();
}

// The downloaded updater counts only when the system's own check trusts its signature (and the
// signers setting takes its signer, or none is set and the file came over https) or, where the
// system has none, with a valid detached signature ("<URL>.sig") by a trusted key.
bool atualizadorAssinado(const config::Configuracoes& configuracoes, const std::string& url,
                         const std::string& arquivo) {
    if (platform::assinatura::verificacaoDoSistema() ==
        platform::assinatura::Verificacao::Authenticode) {
        // Requests always check the site's certificate and follow no redirect.
        return AtualizadorConfiavel(arquivo, configuracoes.assinantesAtualizador,
                                    url.starts_with("https://"));
    }
    const auto chaves = ChavesAtualizador(configuracoes.chavesAtualizador);
    if (chaves.empty()) {
        return false;
    }
    const auto assinatura = update::BaixarTexto(configuracoes, url + ".sig", kLimiteAssinatura);
    if (!assinatura) {
        return false;
    }
    const auto dados = arquivos::lerArquivo(arquivo);
    return dados && AssinaturaValida(*dados, *assinatura, chaves);
}

}  // namespace

bool AlgumAtualizadorAceito(const config::Configuracoes& configuracoes) {
    if (platform::assinatura::verificacaoDoSistema() ==
        platform::assinatura::Verificacao::Authenticode) {
        const std::string& assinantes = configuracoes.assinantesAtualizador;
        return ItensConfiguracao(assinantes) == 0 || !AssinantesAtualizador(assinantes).empty();
    }
    return !ChavesAtualizador(configuracoes.chavesAtualizador).empty();
}

bool MarcadorDepuracaoPresente(const std::string& pastaAplicativo) {
    return arquivos::arquivoExiste(
        arquivos::localizar(pastaAplicativo, config::kMarcadorDepuracao));
}

std::string CaminhoAtualizador(const ContextoAtualizacao& contexto) {
    return arquivos::localizar(contexto.sPastaAtualizacao, config::kAtualizador);
}

std::string CaminhoCopiaPrograma(const ContextoAtualizacao& contexto) {
    return arquivos::localizar(contexto.sPastaAtualizacao, contexto.sNomeAplicativo);
}

bool CopiaEmDia(const platform::Regional& regional, const ContextoAtualizacao& contexto) {
    const std::string programa =
        arquivos::juntar(contexto.sPastaAplicativo, contexto.sNomeAplicativo);
    return DataArquivoTexto(regional, programa) ==
           DataArquivoTexto(regional, CaminhoCopiaPrograma(contexto));
}

void BaixarAtualizador(platform::Plataforma& plataforma, const config::Configuracoes& configuracoes,
                       const ContextoAtualizacao& contexto) {
    const std::string pasta = contexto.sPastaAtualizacao;
    // Without a site there is nowhere to fetch it from: the same end as a failed download.
    if (update::SiteConfigurado(configuracoes)) {
        // Nothing in the shared folder is deleted: whatever holds the name now is another
        // desktop's, perhaps being started there.
        const std::string destino = arquivos::juntar(pasta, config::kAtualizador);
        const std::string url =
            update::ObterEnderecoSite(configuracoes) + kPastaSite + config::kAtualizador;
        // Written under a new name of its own and verified there; only then does it get its name.
        auto baixado = update::BaixarArquivo(configuracoes, url, pasta, kAtualizadorBaixado);
        if (baixado && atualizadorAssinado(configuracoes, url, baixado->caminho())) {
            // On this system a program runs only with its execute permission.
            arquivos::tornarExecutavel(baixado->caminho());
            // Never over a file that took the name meanwhile: that one is kept, ours goes.
            if (arquivos::moverArquivo(baixado->caminho(), destino)) {
                baixado->manter();
            } else {
                platform::registro::aviso("atualização: " + destino +
                                          " já existe (outra estação o colocou durante o "
                                          "download); mantido, o baixado foi descartado");
            }
            return;
        }
    }  // a rejected download is deleted here, before the message
    plataforma.ui.mensagem(
        "Não foi possível baixar o aplicativo para atualização inicial do seu sistema. Tente "
        "novamente mais tarde ou entre em contato com o suporte técnico da melkora.",
        kTitulo, platform::Icone::Nenhum);
    throw ProgramaEncerrado();
}

// What killed downloads (or an earlier version, under the plain names) left in the update
// folder. Other desktops share the folder and may be writing theirs: a file written within
// the last hour stays.
void ApagarSobras(const std::string& pasta, std::chrono::system_clock::time_point agora) {
    using namespace std::chrono_literals;
    const std::string plano1 = platform::texto::maiusculasAscii(kAtualizadorBaixado);
    const std::string plano2 = platform::texto::maiusculasAscii(kVersaoBaixada);
    for (const std::string& nome : arquivos::listarArquivos(pasta)) {
        const std::string maiusculo = platform::texto::maiusculasAscii(nome);
        if (maiusculo != plano1 && maiusculo != plano2 &&
            !arquivos::ehNomeArquivoNovo(nome, kAtualizadorBaixado) &&
            !arquivos::ehNomeArquivoNovo(nome, kVersaoBaixada)) {
            continue;
        }
        const std::string caminho = arquivos::juntar(pasta, nome);
        const auto data = arquivos::dataModificacao(caminho);
        if (data && *data <= agora - 1h && arquivos::apagarArquivo(caminho)) {
            platform::registro::info("atualização: sobra apagada: " + caminho);
        }
    }
}

namespace {

// The text before the name's first ".", empty when there is none.
// A Linux program name has no extension; it is its own short name, not an empty one.
std::string nomeAntesDoPonto(const std::string& nome) {
    return nome.substr(0, nome.find('.'));
}

}  // namespace

ContextoAtualizacao RegistrarContextoAtualizacao(const std::string& caminhoPrograma,
                                                 const std::string& locainiServidor) {
    ContextoAtualizacao c;
    c.sNomeAplicativo = arquivos::nomeDe(caminhoPrograma);
    const std::string prefixo = prefixoPastaAtualizacao(locainiServidor);
    // "Update" is found ignoring letter case, as on Windows.
    c.sPastaAtualizacao = prefixo + arquivos::nomeDe(arquivos::localizar(prefixo, "Update"));
    c.sPastaAplicativo = arquivos::pastaDe(caminhoPrograma);
    c.sPastaAtualizacaoParametro = trocarBrancos(c.sPastaAtualizacao);
    c.sPastaAplicativoParametro = trocarBrancos(c.sPastaAplicativo);
    return c;
}

std::string DataArquivoTexto(const platform::Regional& regional, const std::string& caminho) {
    const auto data = arquivos::dataModificacao(caminho);
    if (!data) {
        return "";
    }
    std::tm local = platform::horaLocal(*data);
    local.tm_sec -= local.tm_sec % 2;  // the two-second grain of the DOS date-time form

    auto formatar = [&local](const std::string& formato) {
        char texto[256];
        const std::size_t n = std::strftime(texto, sizeof texto, formato.c_str(), &local);
        return std::string(texto, n);
    };
    std::string r = formatar(regional.formatoDataCurta);
    if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
        r += " " + formatar(regional.formatoHoraLonga);
    }
    return r;
}

std::string ParametrosAtualizador(const ContextoAtualizacao& contexto) {
    return "@F1 @M" + contexto.sPastaAtualizacaoParametro + " @E" +
           contexto.sPastaAplicativoParametro + " @A" + contexto.sNomeAplicativo;
}

std::vector<std::string> DividirEmBrancos(const std::string& texto) {
    std::vector<std::string> partes;
    std::string atual;
    for (char c : texto) {
        if (c == ' ') {
            if (!atual.empty()) {
                partes.push_back(std::move(atual));
                atual.clear();
            }
        } else {
            atual += c;
        }
    }
    if (!atual.empty()) {
        partes.push_back(std::move(atual));
    }
    return partes;
}

void AtualizarAssistente(platform::Plataforma& plataforma,
                         const config::Configuracoes& configuracoes,
                         const ContextoAtualizacao& contexto, fb::Conexao& conexao, int modo) {
    auto& ui = plataforma.ui;
    const std::string& pasta = contexto.sPastaAtualizacao;

    if (MarcadorDepuracaoPresente(contexto.sPastaAplicativo)) {
        ui.mensagem("O aplicativo " + contexto.sNomeAplicativo + " não será atualizado. A pasta " +
                        contexto.sPastaAplicativo + " está com o arquivo " +
                        config::kMarcadorDepuracao,
                    kTitulo, platform::Icone::Aviso);
        return;
    }

    if (!arquivos::pastaExiste(pasta)) {
        arquivos::criarPasta(pasta);
    }
    ApagarSobras(pasta, plataforma.relogio.agora());

    AtualizarExecutaveis(contexto);

    if (!arquivos::arquivoExiste(CaminhoAtualizador(contexto))) {
        BaixarAtualizador(plataforma, configuracoes, contexto);
    }

    PrepararCamposVersao(conexao);

    if (modo != 1) {
        return;
    }

    const std::string copia = CaminhoCopiaPrograma(contexto);
    if (!arquivos::arquivoExiste(copia)) {
        encerrar(ui,
                 "Falha na atualização do aplicativo. Não foi encontrado o arquivo " +
                     contexto.sNomeAplicativo + " na pasta " + pasta +
                     ".\rO Sistema será finalizado.",
                 platform::Icone::Aviso);
    }
    if (CopiaEmDia(plataforma.regional, contexto)) {
        return;
    }

    const std::string atualizador = CaminhoAtualizador(contexto);
    if (!arquivos::arquivoExiste(atualizador)) {
        encerrar(ui,
                 std::string("Falha na atualização do aplicativo. Não foi encontrado o arquivo ") +
                     config::kAtualizador + " na pasta " + pasta + ".\rO Sistema será finalizado.",
                 platform::Icone::Aviso);
    }
    MostrarMensagemGenerica(plataforma,
                            "AVISO: Existe uma nova versão do aplicativo " +
                                nomeAntesDoPonto(contexto.sNomeAplicativo) +
                                ". A atualização será feita automaticamente. Aguarde...");
    // The start's outcome is not looked at: the process ends all the same.
    platform::registro::info("atualização: iniciando " + atualizador + " " +
                             ParametrosAtualizador(contexto) + " e saindo");
    plataforma.shell.iniciar(atualizador, DividirEmBrancos(ParametrosAtualizador(contexto)));
    plataforma.shell.encerrarProcesso(0);
}

std::string UrlVersaoErp(const std::string& enderecoSite, const std::string& versao) {
    return enderecoSite + kPastaSite + update::CodificarSegmentoUrl(versao) + ".ERP";
}

std::string VerificarVersaoErp(const config::Configuracoes& configuracoes,
                               const ContextoAtualizacao& contexto, const std::string& versao) {
    if (!update::SiteConfigurado(configuracoes)) {
        return "DIFERENTE";  // no site serves the file; nothing is asked
    }
    const std::string url = UrlVersaoErp(update::ObterEnderecoSite(configuracoes), versao);
    // Only the fetch's success counts: the file goes with the result.
    const bool baixado =
        update::BaixarArquivo(configuracoes, url, contexto.sPastaAtualizacao, kVersaoBaixada)
            .has_value();
    return baixado ? "IGUAL" : "DIFERENTE";
}

}  // namespace melkora::update
