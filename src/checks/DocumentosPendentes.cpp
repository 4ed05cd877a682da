/*
 * Runs three independent counts for the current user and adds an entry for each one above zero.
 * The cut-off dates of the first and third come from stepping back over working days, the third by
 * a number of days read from the parameters. All three counts go through one working query, so
 * each is opened, read and reported before the next begins.
 */
#include "checks/DocumentosPendentes.h"

#include <charconv>

#include "checks/ConsultaTrabalho.h"
#include "checks/Formatos.h"
#include "db/LeituraCampos.h"
#include "platform/Arquivos.h"
#include "platform/Texto.h"

namespace melkora::checks {

namespace chr = std::chrono;

// The weekday is settled once, then whole weeks are jumped and at most four single steps remain.
// From a Monday with dias = 3, the first step reaches Sunday and moves on to Friday, and the two
// left give Wednesday. With dias = 8, seven are left: one week plus two steps, so the Wednesday a
// week earlier.
std::chrono::year_month_day SubtrairDiasUteis(std::int64_t dias, chr::year_month_day inicio) {
    if (dias <= 0) {
        return inicio;
    }
    const chr::sys_days primeiro{chr::year{1} / chr::January / 1};
    // The first step back lands on a weekday (a Saturday or Sunday goes on to the Friday);
    // from there every five steps are one week. Done in one go so that a huge parameter
    // value costs nothing.
    chr::sys_days dia = chr::sys_days{inicio} - chr::days{1};
    if (chr::weekday{dia} == chr::Sunday) {
        dia -= chr::days{2};
    } else if (chr::weekday{dia} == chr::Saturday) {
        dia -= chr::days{1};
    }
    const std::int64_t restantes = dias - 1;
    const std::int64_t semanas = restantes / 5;
    // Comparing in weeks before multiplying keeps semanas * 7 from overflowing and the date from
    // leaving its range when dias is huge.
    if (semanas > (dia - primeiro).count() / 7) {
        return primeiro;
    }
    dia -= chr::days{semanas * 7};
    for (std::int64_t i = 0; i < restantes % 5; ++i) {
        // From a Monday the previous working day is three days back, on the Friday. These last
        // steps may still pass the lower limit, hence the clamp in the return.
        dia -= chr::days{chr::weekday{dia} == chr::Monday ? 3 : 1};
    }
    return dia < primeiro ? chr::year_month_day{primeiro} : chr::year_month_day{dia};
}

std::int64_t InteiroOuZero(const std::string& texto) {
    std::string numero = platform::texto::aparar(texto);
    if (!numero.empty() && numero.front() == '+') {
        // from_chars accepts a minus sign but not a plus, so a leading plus is dropped first.
        numero.erase(0, 1);
    }
    std::int64_t valor = 0;
    const char* fim = numero.data() + numero.size();
    const auto [ponteiro, erro] = std::from_chars(numero.data(), fim, valor);
    // The number must use up the whole text: "12" gives 12, while "12a", "12,5" and a value too
    // large for 64 bits give 0.
    return erro == std::errc{} && ponteiro == fim && !numero.empty() ? valor : 0;
}

namespace {

// The first piece of the two commercial-document counts, up to the user id.
const char* const kDocumentosDoUsuario =
    " select count(*) as qtde from mov_nf_comercio mc inner join tmp_nat_operacao_usuario tmp "
    "on (tmp.id_nat_operacao = mc.id_nat_operacao and tmp.id_usuario = ";

}  // namespace

void VerificarDocumentosPendentes(db::Sessao& sessao, chr::year_month_day hoje, Aviso& aviso) {
    ConsultaTrabalho consulta(sessao);
    const std::string usuario = std::to_string(sessao.usuario());

    const auto d1 = SubtrairDiasUteis(3, hoje);
    // pendentes, nfse and boletos all refer to the same query object, so pendentes already shows
    // the next result once abrir runs again. The ")" after the user id closes the join condition
    // left open in kDocumentosDoUsuario.
    auto& pendentes =
        consulta.abrir(kDocumentosDoUsuario + usuario + ")" +
                       " where dt_emissao <= " + DataSql(d1) + " and mc.id_st_nf in (1,2,6)");
    if (pendentes.inteiro("qtde") > 0) {
        aviso.AdicionarMensagemSistema("Existem " + pendentes.texto("qtde") +
                                       " documentos pendentes em Operações Comerciais.");
    }

    // The strict comparison leaves out documents issued today, unlike the "<=" of the other two
    // counts.
    auto& nfse = consulta.abrir(kDocumentosDoUsuario + usuario + ")" + " where dt_emissao < " +
                                DataSql(hoje) + " and mc.id_doc_duplica2 = 0");
    if (nfse.inteiro("qtde") > 0) {
        aviso.AdicionarMensagemSistema(
            "Existem " + nfse.texto("qtde") +
            " documentos aguardando a impressão do documento gerado para "
            "NFS-e.");
    }

    // An empty or non-numeric parameter becomes 0, which makes the cut-off today itself, so slips
    // issued today are counted too.
    const auto d3 = SubtrairDiasUteis(
        InteiroOuZero(db::LerCampoParametro(sessao, "QT_DIAS_REGISTRAR_COB")), hoje);
    auto& boletos = consulta.abrir(
        " select count(*) as qtde from mov_financeiro mf inner join sis_usuario sis on "
        "(sis.id_usuario = " +
        usuario + ")" + " where sis.ST_FATURAMENTO = " + "'S'" +
        " and ( (mf.id_tp_pagto = -2) or (mf.id_tp_pagto = -3) )" + " and mf.id_tp_mov_financ = 2" +
        " and mf.dt_baixa is null" + " and mf.no_doc_cobranca is null" +
        " and mf.dt_emissao <= " + DataSql(d3));
    if (boletos.inteiro("qtde") > 0) {
        aviso.AdicionarMensagemSistema("Existem " + boletos.texto("qtde") +
                                       " boletos de contas a receber pedentes de impressão.");
    }
}

}  // namespace melkora::checks
