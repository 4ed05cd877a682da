/*
 * Establishes the ERP data folder: that of the server INI when the ERP INI exists, else the
 * "Dados" folder beside the program's own. LocalizarPastaDados returns a failure as text;
 * ObterPastaDados logs it, shows it and throws.
 */
#include "config/PastaDados.h"

#include <utility>

#include "config/Configuracao.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "platform/Ini.h"
#include "platform/Registro.h"

namespace melkora::config {

namespace arquivos = platform::arquivos;

PastaDados LocalizarPastaDados(const std::string& pastaPrograma) {
    const std::string caminhoIniErp = ArquivoIniErp(pastaPrograma);
    if (arquivos::arquivoExiste(caminhoIniErp)) {
        const std::string iniServidor =
            platform::ArquivoIni::carregar(caminhoIniErp).ler("IniServidor", "nomearquivo");
        // Once the ERP INI exists, a bad server INI is a failure; "Dados" is not tried instead.
        if (iniServidor.empty() || !arquivos::arquivoExiste(iniServidor)) {
            return {"", iniServidor,
                    "Não foi encontrado o arquivo de inicialização dentro da pasta melkora "
                    "Zazivid"};
        }
        // A bare "erp.ini" gives an empty folder and still counts as success, so callers must test
        // falha, not pasta.
        return {AteUltimoSeparador(iniServidor), iniServidor, ""};
    }
    // From "/opt/melkora/prog" this takes "/opt/melkora/", and the search runs in "/opt/melkora".
    const std::string pai = AteUltimoSeparador(pastaPrograma);
    const std::string dados =
        arquivos::localizar(pai.empty() ? "." : pai.substr(0, pai.size() - 1), "Dados");
    const std::string pasta = arquivos::juntar(pai + arquivos::nomeDe(dados), "");
    if (!arquivos::pastaExiste(pasta)) {
        return {"", pasta, "Não foi encontrado a pasta Dados no servidor"};
    }
    return {pasta, pasta, ""};
}

std::string ObterPastaDados(const std::string& pastaPrograma, platform::Ui& ui) {
    PastaDados dados = LocalizarPastaDados(pastaPrograma);
    if (!dados.falha.empty()) {
        platform::registro::erro("pasta de dados: procurado \"" + dados.procurado + "\"");
        ui.mensagem(dados.falha, "Aviso do Sistema", platform::Icone::Erro);
        throw ProgramaEncerrado();
    }
    // A member is not moved implicitly on return, so without std::move the string would be copied.
    return std::move(dados.pasta);
}

}  // namespace melkora::config
