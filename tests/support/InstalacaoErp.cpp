#include "support/InstalacaoErp.h"

#include "platform/Arquivos.h"

namespace melkora::teste {

namespace arquivos = platform::arquivos;

namespace {

// The updater stand-in: records its arguments beside the update folder and ends.
const char* const kAtualizadorRegistrador =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.argv.tmp\"\n"
    "mv \"$0.argv.tmp\" \"$(dirname \"$0\")/../melkoraAtualizador.argv\"\n";

}  // namespace

InstalacaoErp::InstalacaoErp()
    : pastaPrograma_(raiz.criarPasta("melkoraZazivid")),
      pastaServidor_(raiz.criarPasta("Servidor")) {
    arquivos::gravarArquivo(programa(), "#!/bin/sh\nexit 0\n");
    arquivos::tornarExecutavel(programa());
    raiz.criarPasta("Update");
    // Copied only after the program file has its final content, so that both files match.
    arquivos::copiarArquivo(programa(), pastaAtualizacao() + "/melkoraAssistente");
    const std::string atualizador = pastaAtualizacao() + "/melkoraAtualizador.exe";
    arquivos::gravarArquivo(atualizador, kAtualizadorRegistrador);
    arquivos::tornarExecutavel(atualizador);
    site.responderPadrao([](const RequisicaoRecebida& requisicao) {
        const std::string pasta = "/update/Atualizacao/melkora%20Vuzuvov/";
        // Matches the target as it arrives, with %20 still encoded, and ignores nothing after the
        // extension: a name ending in ".ERP" gets 200, one in ".erp" or with a query gets 404. The
        // length test keeps size() - 4 from wrapping.
        const bool versao = requisicao.alvo.rfind(pasta, 0) == 0 && requisicao.alvo.size() > 4 &&
                            requisicao.alvo.compare(requisicao.alvo.size() - 4, 4, ".ERP") == 0;
        return versao ? RespostaTeste::comStatus(200, "versão publicada")
                      : RespostaTeste::comStatus(404);
    });
}

void InstalacaoErp::configurar(const std::string& servidor, const std::string& path,
                               const std::string& nome) {
    // The first INI leads to the second: nomearquivo holds the path of the server INI written
    // next.
    escreverNoPrograma("melkoraempresa.ini",
                       "[IniServidor]\r\nnomearquivo=" + iniServidor() + "\r\n");
    raiz.escrever(
        "Servidor/melkoraServidor.ini",
        "[Database]\r\nServidor=" + servidor + "\r\npath=" + path + "\r\nname=" + nome + "\r\n");
}

void InstalacaoErp::configurarBanco(const std::string& stringConexao) {
    // host:path form, or a local file path
    const auto doisPontos = stringConexao.find(':');
    const auto barra = stringConexao.find_last_of('/');
    if (doisPontos != std::string::npos && doisPontos < barra) {
        configurar(stringConexao.substr(0, doisPontos),
                   stringConexao.substr(doisPontos + 1, barra - doisPontos),
                   stringConexao.substr(barra + 1));
    } else {
        // Without a slash, barra + 1 wraps to 0, so the path is empty and the whole string is the
        // name.
        configurar("", stringConexao.substr(0, barra + 1), stringConexao.substr(barra + 1));
    }
}

std::string InstalacaoErp::escreverNoPrograma(const std::string& nome,
                                              const std::string& conteudo) const {
    return raiz.escrever("melkoraZazivid/" + nome, conteudo);
}

config::Ambiente InstalacaoErp::ambiente(std::vector<std::string> argumentos) const {
    config::Ambiente ambiente;
    ambiente.caminhoPrograma = pastaPrograma_ + "/melkoraAssistente";
    ambiente.argumentos = std::move(argumentos);
    // Sends site requests to the local server, which lives only as long as this object.
    ambiente.configuracoes.hostSite = site.host();
    return ambiente;
}

}  // namespace melkora::teste
