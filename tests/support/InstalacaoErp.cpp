#include "support/InstalacaoErp.h"

namespace melkora::teste {

InstalacaoErp::InstalacaoErp()
    : pastaPrograma_(raiz.criarPasta("melkoraZazivid")),
      pastaServidor_(raiz.criarPasta("Servidor")) {}

void InstalacaoErp::configurar(const std::string& servidor, const std::string& path,
                               const std::string& nome) {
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
        configurar("", stringConexao.substr(0, barra + 1), stringConexao.substr(barra + 1));
    }
}

std::string InstalacaoErp::escreverNoPrograma(const std::string& nome,
                                              const std::string& conteudo) const {
    return raiz.escrever("melkoraZazivid/" + nome, conteudo);
}

app::Ambiente InstalacaoErp::ambiente(std::vector<std::string> argumentos) const {
    app::Ambiente ambiente;
    ambiente.caminhoPrograma = pastaPrograma_ + "/melkoraAssistente";
    ambiente.argumentos = std::move(argumentos);
    return ambiente;
}

}  // namespace melkora::teste
