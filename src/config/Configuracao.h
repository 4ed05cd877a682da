#pragma once

#include <stdexcept>
#include <string>

namespace melkora::config {

// The ERP INI beside the program: "melkoraempresa4.ini" when "melkoraempresa4.exe" is in the
// program folder, else "melkoraempresa.ini" (names found ignoring letter case).
std::string ArquivoIniErp(const std::string& pastaPrograma);

// The connection string from the server INI's three "Database" values.
std::string MontarStringConexao(const std::string& servidor, const std::string& path,
                                const std::string& banco);

// What the ERP's INI files say, read without showing anything.
struct ConfiguracaoErp {
    std::string iniErp;       // the ERP INI's path
    std::string iniServidor;  // [IniServidor] nomearquivo of the ERP INI; empty when not named
    bool iniServidorExiste = false;
    // [Database] of the server INI; empty when it does not exist.
    std::string servidor;
    std::string path;
    std::string banco;

    std::string stringConexao() const { return MontarStringConexao(servidor, path, banco); }
};
ConfiguracaoErp LerIniErp(const std::string& pastaPrograma);

// The server INI named by the ERP INI is not there; what() is the message for the user.
class IniServidorAusente : public std::runtime_error {
public:
    IniServidorAusente() : std::runtime_error("Não foi encontrado o arquivo de inicialização") {}
};

// LerIniErp with its findings logged. Throws IniServidorAusente when the server INI is not
// named or missing.
ConfiguracaoErp LerConfiguracao(const std::string& pastaPrograma);

// Up to and including the last "\" or "/"; empty when there is none.
std::string AteUltimoSeparador(const std::string& caminho);

}  // namespace melkora::config
