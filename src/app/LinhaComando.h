#pragma once

#include <optional>
#include <string>
#include <vector>

namespace melkora::app {

// What the command line asks for. The ERP passes only the user id; the options are for the
// people who install and support the program, and are answered before anything else starts.
enum class PedidoLinhaComando { Executar, Ajuda, Versao, Verificar };

PedidoLinhaComando InterpretarLinhaComando(const std::vector<std::string>& argumentos);

// What follows "--verificar": "--json" and the user id, in either order.
struct OpcoesVerificacao {
    bool json = false;
    std::optional<std::string> usuario;  // as given; converted by the check itself
    std::string erro;                    // not empty for an argument that does not belong
};
OpcoesVerificacao InterpretarVerificacao(const std::vector<std::string>& argumentos);

// The arguments as the log shows them: each in double quotes, or " (sem argumentos)".
std::string DescreverArgumentos(const std::vector<std::string>& argumentos);

// The texts printed on standard output for --help and --version.
std::string TextoAjuda();
std::string TextoVersaoPrograma();

}  // namespace melkora::app
