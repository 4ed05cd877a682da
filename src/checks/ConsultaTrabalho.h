#pragma once

#include "app/UnPrincipal.h"

namespace melkora::checks {

// The working query `qryPesquisa` of one check: created on the main window's connection and
// default transaction, released (and the field cleared) when the check leaves, also on error.
class ConsultaTrabalho {
public:
    explicit ConsultaTrabalho(app::TfrmPrincipal& frm);
    ~ConsultaTrabalho();
    ConsultaTrabalho(const ConsultaTrabalho&) = delete;
    ConsultaTrabalho& operator=(const ConsultaTrabalho&) = delete;

    // Puts `sql` into it_sSql and opens it on the working query, positioned on the first row.
    fb::Consulta& abrir(const std::string& sql);

private:
    app::TfrmPrincipal& frm_;
};

}  // namespace melkora::checks
