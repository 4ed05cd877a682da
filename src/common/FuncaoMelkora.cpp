/*
 * Reads two values from the database and finds the shared data folder. The folder search is split
 * in two: LocalizarPastaDados only reports what it found or why it failed, and ObterPastaDados
 * turns a failure into a log line, a message box and the end of the program.
 */
#include "common/FuncaoMelkora.h"

#include <utility>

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
    // An empty version is replaced here, so callers do not receive an empty text.
    return versao.empty() ? "Versao Inicial" : versao;
}

// When the ERP's ini file exists, it alone decides: a bad entry in it is a failure and the folder
// beside the program is not tried. On failure the folder is empty and falha holds the user's
// message; procurado is filled in either way for the log.
PastaDados LocalizarPastaDados(const std::string& pastaPrograma) {
    const std::string caminhoIniErp = config::ArquivoIniErp(pastaPrograma);
    if (arquivos::arquivoExiste(caminhoIniErp)) {
        const std::string iniServidor =
            platform::ArquivoIni::carregar(caminhoIniErp).ler("IniServidor", "nomearquivo");
        if (iniServidor.empty() || !arquivos::arquivoExiste(iniServidor)) {
            return {"", iniServidor,
                    "Não foi encontrado o arquivo de inicialização dentro da pasta melkora "
                    "Zazivid"};
        }
        return {config::AteUltimoSeparador(iniServidor), iniServidor, ""};
    }
    const std::string pai = config::AteUltimoSeparador(pastaPrograma);
    // The final separator is cut off before searching, so "C:/erp/" is searched as "C:/erp"; with
    // no parent part the search runs in the current folder.
    const std::string dados =
        arquivos::localizar(pai.empty() ? "." : pai.substr(0, pai.size() - 1), "Dados");
    // Only the name is taken from the search result, which keeps the letter case found there, and
    // is put back after the parent prefix.
    const std::string pasta = arquivos::juntar(pai + arquivos::nomeDe(dados), "");
    if (!arquivos::pastaExiste(pasta)) {
        return {"", pasta, "Não foi encontrado a pasta Dados no servidor"};
    }
    return {pasta, pasta, ""};
}

// Returns only when a folder was found. Otherwise it throws ProgramaEncerrado after the user has
// seen the message; ConexaoLiberada lets that exception through ahead of its general handler.
std::string ObterPastaDados(const std::string& pastaPrograma, platform::Ui& ui) {
    PastaDados dados = LocalizarPastaDados(pastaPrograma);
    if (!dados.falha.empty()) {
        platform::registro::erro("pasta de dados: procurado \"" + dados.procurado + "\"");
        ui.mensagem(dados.falha, "Aviso do Sistema", platform::Icone::Erro);
        throw ProgramaEncerrado();
    }
    // A member of a local object is not moved implicitly on return, so the move is written out to
    // avoid a copy.
    return std::move(dados.pasta);
}

}  // namespace melkora::common
