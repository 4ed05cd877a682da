#pragma once

#include <string>

namespace melkora::config {

// The ERP INI beside the program: "melkoraempresa4.ini" when "melkoraempresa4.exe" is in the
// program folder, else "melkoraempresa.ini" (names found ignoring letter case).
std::string ArquivoIniErp(const std::string& pastaPrograma);

// The connection string from the server INI's three "Database" values.
std::string MontarStringConexao(const std::string& servidor, const std::string& path,
                                const std::string& banco);

// Up to and including the last "\" or "/"; empty when there is none.
std::string AteUltimoSeparador(const std::string& caminho);

}  // namespace melkora::config
