#pragma once

#include <exception>
#include <string>

#include "config/Configuracoes.h"
#include "platform/firebird/Banco.h"

// What the connection step and the self-check must agree on when they attach to the ERP
// database.
namespace melkora::db {

// The user and password of the program's settings.
fb::ParametrosConexao ParametrosBanco(const config::Configuracoes& configuracoes);

// A database error as the user is told it: the error's class, then its message.
std::string MotivoFalhaBanco(const std::exception& erro);

}  // namespace melkora::db
