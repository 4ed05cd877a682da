#pragma once

#include "platform/firebird/Banco.h"

namespace melkora::update {

// Makes sure TAB_PARAMETRO has VERSAO_ERP and script_rodado, filling them once when they are
// created. Database errors reach the caller.
void PrepararCamposVersao(fb::Conexao& conexao);

}  // namespace melkora::update
