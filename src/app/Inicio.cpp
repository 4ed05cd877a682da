#include "app/Inicio.h"

#include "app/LinhaComando.h"

namespace melkora::app {

namespace registro = platform::registro;

config::Ambiente MontarAmbiente(const std::string& caminhoPrograma,
                                std::vector<std::string> argumentos) {
    config::Ambiente ambiente;
    ambiente.caminhoPrograma = caminhoPrograma;
    ambiente.argumentos = std::move(argumentos);
    ambiente.configuracoes = config::Configuracoes::carregar(ambiente.pastaPrograma());
    return ambiente;
}

std::unique_ptr<registro::Arquivo> AbrirRegistro(const config::Ambiente& ambiente) {
    const auto& configuracoes = ambiente.configuracoes;
    auto log = std::make_unique<registro::Arquivo>(
        configuracoes.pastaRegistro.empty() ? registro::pastaPadrao() : configuracoes.pastaRegistro,
        registro::nivelDeTexto(configuracoes.nivelRegistro).value_or(registro::Nivel::Info));
    std::string versao = TextoVersaoPrograma();
    versao.pop_back();  // its line end
    registro::info("início: " + versao + ", " + ambiente.caminhoPrograma +
                   DescreverArgumentos(ambiente.argumentos));
    return log;
}

}  // namespace melkora::app
