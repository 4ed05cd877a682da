/*
 * Finds the ERP INI beside the program, follows it to the server INI and turns the values there
 * into a connection string. LerIniErp reads and only flags a missing server INI; LerConfiguracao
 * adds the logging and turns that flag into an exception.
 */
#include "config/Configuracao.h"

#include "config/NomesFixos.h"
#include "platform/Arquivos.h"
#include "platform/Ini.h"
#include "platform/Registro.h"

namespace melkora::config {

namespace arquivos = platform::arquivos;

// The executable decides, not the INI: with kProgramaErp4 present, kIniErp4 is the name looked up
// even if no such file exists.
std::string ArquivoIniErp(const std::string& pastaPrograma) {
    if (arquivos::arquivoExiste(arquivos::localizar(pastaPrograma, kProgramaErp4))) {
        return arquivos::localizar(pastaPrograma, kIniErp4);
    }
    return arquivos::localizar(pastaPrograma, kIniErp);
}

namespace {

// Blanks and control characters do not count. Bytes of accented UTF-8 letters do, since unsigned
// char keeps them above 32.
bool TemCaractereVisivel(const std::string& texto) {
    for (unsigned char c : texto) {
        if (c > 32) {
            return true;
        }
    }
    return false;
}

}  // namespace

// "srv", "C:/dados/" and "erp.fdb" give "srv:C:/dados/erp.fdb"; a blank server gives
// "C:/dados/erp.fdb". Nothing is put between path and banco, so path must end with its own
// separator.
std::string MontarStringConexao(const std::string& servidor, const std::string& path,
                                const std::string& banco) {
    if (TemCaractereVisivel(servidor)) {
        return servidor + ":" + path + banco;
    }
    return path + banco;
}

// "/dados/erp.ini" gives "/dados/", and "erp.ini" gives an empty string.
std::string AteUltimoSeparador(const std::string& caminho) {
    const auto pos = caminho.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : caminho.substr(0, pos + 1);
}

ConfiguracaoErp LerIniErp(const std::string& pastaPrograma) {
    ConfiguracaoErp c;
    c.iniErp = ArquivoIniErp(pastaPrograma);
    c.iniServidor = platform::ArquivoIni::carregar(c.iniErp).ler("IniServidor", "nomearquivo");
    c.iniServidorExiste = !c.iniServidor.empty() && arquivos::arquivoExiste(c.iniServidor);
    if (c.iniServidorExiste) {
        const auto ini = platform::ArquivoIni::carregar(c.iniServidor);
        c.servidor = ini.ler("Database", "Servidor");
        c.path = ini.ler("Database", "path");
        c.banco = ini.ler("Database", "name");
    }
    return c;
}

ConfiguracaoErp LerConfiguracao(const std::string& pastaPrograma) {
    namespace registro = platform::registro;
    ConfiguracaoErp c = LerIniErp(pastaPrograma);
    registro::info("INI do ERP: " + c.iniErp +
                   (arquivos::arquivoExiste(c.iniErp) ? "" : " (não encontrado)") +
                   "; [IniServidor] nomearquivo = \"" + c.iniServidor + "\"");
    // The paths are logged before the throw because the exception carries only a fixed message.
    if (!c.iniServidorExiste) {
        registro::erro("INI do servidor não encontrado: \"" + c.iniServidor +
                       "\" (procurado a partir de " + c.iniErp + ")");
        throw IniServidorAusente();
    }
    registro::info("INI do servidor: " + c.iniServidor + "; Servidor = \"" + c.servidor +
                   "\", path = \"" + c.path + "\", name = \"" + c.banco + "\"");
    return c;
}

}  // namespace melkora::config
