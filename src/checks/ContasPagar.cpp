#include "app/UnPrincipal.h"
#include "checks/ConsultaTrabalho.h"
#include "checks/Formatos.h"

namespace melkora::app {

void TfrmPrincipal::VerificarContasPagar() {
    checks::ConsultaTrabalho consulta(*this);
    if (consulta
            .abrir(" select tp.ST_AVISAR_FINANCEIRO_ASSIST from tab_parametro tp where "
                   "tp.id_parametro = 1")
            .texto("ST_AVISAR_FINANCEIRO_ASSIST") != "S") {
        return;
    }
    if (consulta
            .abrir(" select su.id_usuario, su.ST_FINANCEIRO from sis_usuario su where "
                   "su.id_usuario = " +
                   std::to_string(it_iUsuario))
            .texto("ST_FINANCEIRO") != "S") {
        return;
    }
    const std::int64_t quantidade = ContarContasPagarHoje();
    if (quantidade == 0) {
        return;
    }
    const fb::Moeda total = SomarContasPagarHoje();
    const auto& regional = plataforma_.regional;
    AdicionarMensagemSistema("Existem " + checks::FormatarQuantidade(quantidade, regional) +
                             " contas a pagar hoje, com o valor total de " +
                             checks::FormatarValor(total, regional) + ".");
}

std::int64_t TfrmPrincipal::ContarContasPagarHoje() {
    fb::Consulta consulta(*IBD_BancoDados, *IBT_BancoDados);
    it_sSql =
        " select count(*) as qtde from mov_financeiro mf where mf.id_tp_mov_financ = 1 and "
        "mf.dt_baixa is null and mf.dt_vencto = current_date";
    consulta.sql(it_sSql);
    consulta.abrir();
    return consulta.inteiro("qtde");
}

fb::Moeda TfrmPrincipal::SomarContasPagarHoje() {
    fb::Consulta consulta(*IBD_BancoDados, *IBT_BancoDados);
    it_sSql =
        " select Sum(mf.vl_baixa) as vl_total from mov_financeiro mf where mf.id_tp_mov_financ = "
        "1 and mf.dt_baixa is null and mf.dt_vencto = current_date";
    consulta.sql(it_sSql);
    consulta.abrir();
    return consulta.moeda("vl_total");
}

}  // namespace melkora::app
