#include "common/FuncaoMelkora.h"

#include "common/Encerramento.h"
#include "config/Configuracao.h"
#include "platform/Arquivos.h"
#include "platform/Ini.h"
#include "platform/Registro.h"

namespace melkora::common {

namespace arquivos = platform::arquivos;

std::string ObterNomeAcesso(std::int32_t usuario, fb::Conexao& conexao) {
    fb::Consulta consulta(conexao);
    consulta.sql(" select id_usuario, nm_acesso from sis_usuario where id_usuario = " +
                 std::to_string(usuario));
    consulta.abrir();
    return consulta.texto("nm_acesso");
}

std::string ObterVersaoErp(fb::Conexao& conexao) {
    fb::Consulta consulta(conexao);
    consulta.sql(" select tp.versao_erp from tab_parametro tp");
    consulta.abrir();
    std::string versao = consulta.texto("versao_erp");
    return versao.empty() ? "Versao Inicial" : versao;
}

std::string ObterPastaDados(const std::string& pastaPrograma, platform::Ui& ui) {
    const std::string caminhoIniErp = config::ArquivoIniErp(pastaPrograma);
    if (arquivos::arquivoExiste(caminhoIniErp)) {
        const std::string iniServidor =
            platform::ArquivoIni::carregar(caminhoIniErp).ler("IniServidor", "nomearquivo");
        if (iniServidor.empty() || !arquivos::arquivoExiste(iniServidor)) {
            platform::registro::erro("pasta de dados: INI do servidor não encontrado: \"" +
                                     iniServidor + "\" (nomeado em " + caminhoIniErp + ")");
            ui.mensagem(
                "Não foi encontrado o arquivo de inicialização dentro da pasta melkora Zazivid",
                "Aviso do Sistema", platform::Icone::Erro);
            throw ProgramaEncerrado();
        }
        return config::AteUltimoSeparador(iniServidor);
    }
    const std::string pai = config::AteUltimoSeparador(pastaPrograma);
    const std::string dados =
        arquivos::localizar(pai.empty() ? "." : pai.substr(0, pai.size() - 1), "Dados");
    const std::string pasta = pai + arquivos::nomeDe(dados) + "/";
    if (!arquivos::pastaExiste(pasta)) {
        platform::registro::erro("pasta de dados não encontrada: " + pasta + " (sem o INI " +
                                 caminhoIniErp + ")");
        ui.mensagem("Não foi encontrado a pasta Dados no servidor", "Aviso do Sistema",
                    platform::Icone::Erro);
        throw ProgramaEncerrado();
    }
    return pasta;
}

}  // namespace melkora::common
