/*
 * Turns the command line into a request and builds the texts that answer or log it. The first
 * argument alone picks the request; the arguments after it are parsed separately, and only for the
 * self-check. Nothing here prints or keeps state: results go back to the entry, which writes them
 * out.
 */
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
    if (primeiro == "--verificar") {
        return PedidoLinhaComando::Verificar;
    }
    // An unknown option also lands here and is later refused as a user id that is not a number.
    return PedidoLinhaComando::Executar;
}

OpcoesVerificacao InterpretarVerificacao(const std::vector<std::string>& argumentos) {
    OpcoesVerificacao opcoes;
    // Index 0 is "--verificar" itself.
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        const std::string& argumento = argumentos[i];
        if (argumento == "--json") {
            opcoes.json = true;
        } else if (argumento.starts_with("--")) {
            // Parsing stops at the first error, so the options read before it stay set. "-5" has a
            // single dash and passes as a user id.
            opcoes.erro = "opção desconhecida: " + argumento;
            return opcoes;
        } else if (opcoes.usuario) {
            opcoes.erro = "argumento a mais: " + argumento;
            return opcoes;
        } else {
            // An empty argument counts as given, so a second id after it is still refused.
            opcoes.usuario = argumento;
        }
    }
    return opcoes;
}

std::string TextoAjuda() {
    return "Uso: melkoraAssistente [id do usuário]\n"
           "     melkoraAssistente --verificar [--json] [id do usuário]\n"
           "\n"
           "O melkora Zazivid inicia o melkora Assistente com o id do usuário que entrou no\n"
           "sistema. O programa fica na área de notificação, verifica as pendências da base de\n"
           "dados e termina junto com o melkora Zazivid.\n"
           "\n"
           "Opções:\n"
           "  --help       mostra esta ajuda e termina\n"
           "  --version    mostra a versão e a revisão do programa e termina\n"
           "  --verificar  verifica a instalação sem mudar nada (INI, pastas, conexão, usuário,\n"
           "               processo do ERP, Conectado.txt, site, atualizador, chaves,\n"
           "               certificados) e mostra uma linha por item (OK, AVISO ou FALHA) e o\n"
           "               veredito; termina com 0 (tudo em ordem), 1 (algo impediria a\n"
           "               inicialização) ou 2 (só avisos)\n"
           "  --json       com --verificar, o relatório como um objeto JSON\n";
}

std::string TextoVersaoPrograma() {
    // The std::string comes first because two literals cannot be joined with +. AbrirRegistro
    // removes the last character, so the text must end in its line end.
    return std::string("melkora Assistente ") + MELKORA_VERSAO + " (revisão " + MELKORA_REVISAO +
           ")\n";
}

std::string DescreverArgumentos(const std::vector<std::string>& argumentos) {
    std::string texto;
    for (const auto& argumento : argumentos) {
        texto += " \"" + argumento + "\"";
    }
    // Even an empty argument adds a space and two quotes, so the text is empty only without
    // arguments.
    return texto.empty() ? " (sem argumentos)" : texto;
}

}  // namespace melkora::app
