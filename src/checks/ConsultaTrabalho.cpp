#include "checks/ConsultaTrabalho.h"

namespace melkora::checks {

ConsultaTrabalho::ConsultaTrabalho(app::TfrmPrincipal& frm) : frm_(frm) {
    frm_.qryPesquisa = std::make_unique<fb::Consulta>(*frm_.IBD_BancoDados, *frm_.IBT_BancoDados);
}

ConsultaTrabalho::~ConsultaTrabalho() {
    frm_.qryPesquisa.reset();
}

fb::Consulta& ConsultaTrabalho::abrir(const std::string& sql) {
    frm_.it_sSql = sql;
    frm_.qryPesquisa->sql(frm_.it_sSql);
    frm_.qryPesquisa->abrir();
    return *frm_.qryPesquisa;
}

}  // namespace melkora::checks
