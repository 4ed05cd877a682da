#pragma once

#include <string>

#include "platform/firebird/Banco.h"

// New databases and their schema, for tests, benches and the demo: the program itself only
// attaches to the ERP's database.
namespace melkora::fb {

// Creates a database file (page size 8192, dialect 3, no default character set) through
// `cliente`; the attachment is closed on return.
void criarBanco(Cliente& cliente, const std::string& nomeBanco,
                const ParametrosConexao& parametros);
// Runs a script of statements separated by ";" at line ends (no procedures), each in the default
// transaction; lines starting with "--" are skipped and "commit;" commits.
void executarScript(Conexao& conexao, const std::string& script);

}  // namespace melkora::fb
