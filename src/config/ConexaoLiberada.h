#pragma once

#include <string>
#include <string_view>

#include "platform/Ui.h"

namespace melkora::config {

// First line of a text file's bytes: after a UTF-8 byte-order mark, up to the first CR or LF.
std::string PrimeiraLinha(std::string_view conteudo);

// "Conectado.txt" in the data folder (name found ignoring letter case).
std::string ArquivoConectado(const std::string& pastaDados);
// The first line of "Conectado.txt" in the data folder; empty when the folder is empty or
// missing, or holds no such file. Throws std::runtime_error when the file cannot be read.
std::string PrimeiraLinhaConectado(const std::string& pastaDados);
// True when the line is exactly "DESCONECTAR" (letter case and blanks count).
bool PedeDesconexao(std::string_view linha);

// True when "Conectado.txt" asks to disconnect, for a check that must show nothing: a data
// folder that cannot be established, or a flag file that cannot be read, asks nothing.
bool DesconexaoPedidaSemMensagem(const std::string& pastaPrograma);

// False when the first line of "Conectado.txt" in the ERP data folder is exactly "DESCONECTAR".
// An empty data folder (a server INI named without a folder) has no flag file.
// A data folder or flag file that cannot be read shows its message (the watch timer held while
// it is open) and counts as no request to leave. Throws ProgramaEncerrado when the data folder
// cannot be established.
bool ConexaoLiberada(const std::string& pastaPrograma, platform::Ui& ui);

}  // namespace melkora::config
