#pragma once

#include <string>

#include "platform/firebird/Banco.h"

namespace melkora::update {

// The version that a VERSAO_ERP column created here starts with.
inline constexpr const char* kVersaoInicial = "Versao Inicial";

// True when TAB_PARAMETRO has the column (looked for as PrepararCamposVersao looks for it).
bool ColunaParametroExiste(fb::Conexao& conexao, const std::string& coluna);

// Makes sure TAB_PARAMETRO has VERSAO_ERP and script_rodado, each looked for on its own and
// filled once when it is created. Database errors reach the caller.
void PrepararCamposVersao(fb::Conexao& conexao);

}  // namespace melkora::update
