#include "config/Configuracao.h"

#include "app/UnPrincipal.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "platform/Ini.h"
#include "platform/Registro.h"

namespace melkora::config {

namespace arquivos = platform::arquivos;

std::string ArquivoIniErp(const std::string& pastaPrograma) {
    if (arquivos::arquivoExiste(arquivos::localizar(pastaPrograma, "melkoraempresa4.exe"))) {
        return arquivos::localizar(pastaPrograma, "melkoraempresa4.ini");
    }
    return arquivos::localizar(pastaPrograma, "melkoraempresa.ini");
}

namespace {

bool TemCaractereVisivel(const std::string& texto) {
    for (unsigned char c : texto) {
        if (c > 32) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string MontarStringConexao(const std::string& servidor, const std::string& path,
                                const std::string& banco) {
    if (TemCaractereVisivel(servidor)) {
        return servidor + ":" + path + banco;
    }
    return path + banco;
}

std::string AteUltimoSeparador(const std::string& caminho) {
    const auto pos = caminho.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : caminho.substr(0, pos + 1);
}

}  // namespace melkora::config

namespace melkora::app {

std::string TfrmPrincipal::LerConfiguracao() {
    namespace registro = platform::registro;
    const std::string caminhoIniErp = config::ArquivoIniErp(ambiente_.pastaPrograma());
    const auto iniErp = platform::ArquivoIni::carregar(caminhoIniErp);
    locainiServidor = iniErp.ler("IniServidor", "nomearquivo");
    registro::info("INI do ERP: " + caminhoIniErp +
                   (platform::arquivos::arquivoExiste(caminhoIniErp) ? "" : " (não encontrado)") +
                   "; [IniServidor] nomearquivo = \"" + locainiServidor + "\"");
    if (locainiServidor.empty() || !platform::arquivos::arquivoExiste(locainiServidor)) {
        registro::erro("INI do servidor não encontrado: \"" + locainiServidor +
                       "\" (procurado a partir de " + caminhoIniErp + ")");
        plataforma_.ui.mensagem("Não foi encontrado o arquivo de inicialização", "Aviso do Sistema",
                                platform::Icone::Erro);
        throw ProgramaEncerrado();
    }
    const auto iniServidor = platform::ArquivoIni::carregar(locainiServidor);
    sServidor = iniServidor.ler("Database", "Servidor");
    sPath = iniServidor.ler("Database", "path");
    sBanco = iniServidor.ler("Database", "name");
    registro::info("INI do servidor: " + locainiServidor + "; Servidor = \"" + sServidor +
                   "\", path = \"" + sPath + "\", name = \"" + sBanco + "\"");
    return config::MontarStringConexao(sServidor, sPath, sBanco);
}

}  // namespace melkora::app
