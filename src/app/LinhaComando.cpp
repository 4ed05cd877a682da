#include "app/LinhaComando.h"

#ifndef MELKORA_VERSAO
#define MELKORA_VERSAO "desconhecida"
#endif
#ifndef MELKORA_REVISAO
#define MELKORA_REVISAO "desconhecida"
#endif

namespace melkora::app {

PedidoLinhaComando InterpretarLinhaComando(const std::vector<std::string>& argumentos) {
    if (argumentos.empty()) {
        return PedidoLinhaComando::Executar;
    }
    const std::string& primeiro = argumentos.front();
    if (primeiro == "--help" || primeiro == "-h" || primeiro == "/?") {
        return PedidoLinhaComando::Ajuda;
    }
    if (primeiro == "--version") {
        return PedidoLinhaComando::Versao;
    }
    return PedidoLinhaComando::Executar;
}

std::string TextoAjuda() {
    return "Uso: melkoraAssistente [id do usuário]\n"
           "\n"
           "O melkora Zazivid inicia o melkora Assistente com o id do usuário que entrou no\n"
           "sistema. O programa fica na área de notificação, verifica as pendências da base de\n"
           "dados e termina junto com o melkora Zazivid.\n"
           "\n"
           "Opções:\n"
           "  --help     mostra esta ajuda e termina\n"
           "  --version  mostra a versão e a revisão do programa e termina\n";
}

std::string TextoVersaoPrograma() {
    return std::string("melkora Assistente ") + MELKORA_VERSAO + " (revisão " + MELKORA_REVISAO +
           ")\n";
}

}  // namespace melkora::app
