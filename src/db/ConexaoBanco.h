#pragma once

#include <memory>
#include <string>

#include "db/Sessao.h"
#include "platform/Ui.h"
#include "platform/firebird/Banco.h"

namespace melkora::db {

// Connects to the ERP database. On failure shows "O Sistema não conseguiu conectar com a base
// de dados." with the error and throws ProgramaEncerrado.
std::unique_ptr<fb::Conexao> ConectarBancoDados(platform::Ui& ui, const std::string& stringConexao,
                                                const fb::ParametrosConexao& parametros);

// Releases the session's statements, closes its connection and lets it go; nothing when there
// is none.
void DesconectarBancoDados(std::unique_ptr<Sessao>& sessao);

}  // namespace melkora::db
