#pragma once

#include "platform/firebird/Banco.h"

namespace melkora::update {

// Makes sure TAB_PARAMETRO has VERSAO_ERP and script_rodado, each looked for on its own and
// filled once when it is created. Database errors reach the caller.
void PrepararCamposVersao(fb::Conexao& conexao);

}  // namespace melkora::update
