/*
 * Adds one entry with the number and total of the payables due today, after two flags have let it
 * through: the parameter first, then the user's own. The flags are read one after the other
 * through the shared working query, while the count and the sum each open a local query on the
 * same session transaction. The checks run in that order, so a user outside the audience costs no
 * query on mov_financeiro.
 */
#include "checks/ContasPagar.h"

#include "checks/ConsultaTrabalho.h"
#include "checks/Formatos.h"

namespace melkora::checks {

void VerificarContasPagar(db::Sessao& sessao, const platform::Regional& regional, Aviso& aviso) {
    ConsultaTrabalho consulta(sessao);
    if (consulta
            .abrir(" select tp.ST_AVISAR_FINANCEIRO_ASSIST from tab_parametro tp where "
                   "tp.id_parametro = 1")
            .texto("ST_AVISAR_FINANCEIRO_ASSIST") != "S") {
        return;
    }
    if (consulta
            .abrir(" select su.id_usuario, su.ST_FINANCEIRO from sis_usuario su where "
                   "su.id_usuario = " +
                   std::to_string(sessao.usuario()))
            .texto("ST_FINANCEIRO") != "S") {
        return;
    }
    const std::int64_t quantidade = ContarContasPagarHoje(sessao);
    // In SQL a Sum over no rows is null, so the total is asked for only once the count has found
    // something.
    if (quantidade == 0) {
        return;
    }
    const fb::Moeda total = SomarContasPagarHoje(sessao);
    aviso.AdicionarMensagemSistema("Existem " + FormatarQuantidade(quantidade, regional) +
                                   " contas a pagar hoje, com o valor total de " +
                                   FormatarValor(total, regional) + ".");
}

std::int64_t ContarContasPagarHoje(db::Sessao& sessao) {
    fb::Consulta consulta(sessao.conexao(), sessao.transacao());
    // The filter must stay the same as in SomarContasPagarHoje, or the entry would pair a count
    // with the total of other rows.
    sessao.sql =
        " select count(*) as qtde from mov_financeiro mf where mf.id_tp_mov_financ = 1 and "
        "mf.dt_baixa is null and mf.dt_vencto = current_date";
    consulta.sql(sessao.sql);
    consulta.abrir();
    return consulta.inteiro("qtde");
}

fb::Moeda SomarContasPagarHoje(db::Sessao& sessao) {
    fb::Consulta consulta(sessao.conexao(), sessao.transacao());
    sessao.sql =
        " select Sum(mf.vl_baixa) as vl_total from mov_financeiro mf where mf.id_tp_mov_financ = "
        "1 and mf.dt_baixa is null and mf.dt_vencto = current_date";
    consulta.sql(sessao.sql);
    consulta.abrir();
    return consulta.moeda("vl_total");
}

}  // namespace melkora::checks
