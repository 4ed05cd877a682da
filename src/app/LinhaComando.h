#pragma once

#include <string>
#include <vector>

namespace melkora::app {

// What the command line asks for. The ERP passes only the user id; the options are for the
// people who install and support the program, and are answered before anything else starts.
enum class PedidoLinhaComando { Executar, Ajuda, Versao };

PedidoLinhaComando InterpretarLinhaComando(const std::vector<std::string>& argumentos);

// The texts printed on standard output for --help and --version.
std::string TextoAjuda();
std::string TextoVersaoPrograma();

}  // namespace melkora::app
