/*
 * Looks for columns of TAB_PARAMETRO in Firebird's system tables and adds the two version columns
 * where they are absent. One query object serves the lookups, the table changes and the fills in
 * turn, and the default transaction is committed between creating a column and writing to it.
 */
#include "update/CamposVersao.h"

#include <string>

namespace melkora::update {

namespace {

std::string literal(const std::string& texto) {
    return "'" + texto + "'";
}

// Firebird stores unquoted names in upper case, so the name must be passed that way:
// script_rodado, added below, is found as SCRIPT_RODADO.
bool colunaExiste(fb::Consulta& consulta, const std::string& coluna) {
    consulta.sql(" sELECT r.* FROM RDB$RELATION_fields r" + std::string(16, ' ') + "where" +
                 std::string(48, ' ') + "r.RDB$relation_name =" + literal("TAB_PARAMETRO") +
                 " and  r.RDB$field_name = " + literal(coluna));
    consulta.abrir();
    const bool existe = !consulta.fimDados();
    consulta.fechar();
    return existe;
}

}  // namespace

bool ColunaParametroExiste(fb::Conexao& conexao, const std::string& coluna) {
    fb::Consulta consulta(conexao);
    return colunaExiste(consulta, coluna);
}

void PrepararCamposVersao(fb::Conexao& conexao) {
    fb::Consulta consulta(conexao);
    fb::Transacao& transacao = conexao.transacaoPadrao();

    // Each column on its own: a database may hold one without the other, and adding a column
    // that is there would fail at every start.
    const bool temScript = colunaExiste(consulta, "SCRIPT_RODADO");
    const bool temVersao = colunaExiste(consulta, "VERSAO_ERP");
    if (temScript && temVersao) {
        return;
    }

    if (!temScript) {
        consulta.sql("alter table tab_parametro add script_rodado integer");
        consulta.executar();
    }
    if (!temVersao) {
        consulta.sql("alter table tab_parametro add VERSAO_ERP varchar(30)");
        consulta.executar();
    }
    // Firebird lets statements use a new column only after its creation is committed, so the fills
    // below depend on this.
    transacao.commitRetaining();

    // The flag still tells the state before the change. With no log rows max gives null, and the
    // column stays null.
    if (!temScript) {
        consulta.sql(
            " update tab_parametro a set a.script_rodado = (select max(a.no_log_atualizacao) "
            "from mov_log_atualizacao a)");
        consulta.executar();
        transacao.commitRetaining();
    }
    if (!temVersao) {
        consulta.sql(" update tab_parametro a set a.VERSAO_ERP = " + literal(kVersaoInicial));
        consulta.executar();
        transacao.commitRetaining();
    }
}

}  // namespace melkora::update
