/*
 * Checks which errors count as a lost connection, with a table of cases run through one loop. Each
 * case builds an Erro straight from a message and a list of status codes, so no server is needed,
 * and compares conexaoPerdida() with the expected answer.
 */
#include "platform/firebird/Erro.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <cstdint>
#include <string>
#include <vector>

namespace melkora::fb {
namespace {

// A lost connection is told by the client's wording (with letter case, anywhere in the message)
// or by a code anywhere in the status.
TEST(ErroConexaoPerdida, ByTheClientsWordingOrByTheCode) {
    struct Caso {
        const char* nome;
        std::string mensagem;
        // Left empty to test the wording alone; the link codes are tested with an empty message,
        // so that neither source can hide a failure of the other.
        std::vector<std::intptr_t> codigos;
        bool perdida;
    };
    // The wording is matched narrowly: a failed write with no code is not a loss, while
    // isc_net_write_err is, even as the second code after isc_dsql_error.
    const Caso casos[] = {
        {"server unreachable",
         "Unable to complete network request to host \"127.0.0.1\".\n-Failed to establish a "
         "connection.",
         {isc_network_error, isc_net_connect_err},
         true},
        {"wording alone: host", "Unable to complete network request to host \"x\"", {}, true},
        {"wording alone, inside a longer text",
         "Dynamic SQL Error\n-Error reading data from the connection.\n-x",
         {},
         true},
        {"wording alone: statement that can no longer run",
         "Attempt to execute an unprepared dynamic SQL statement.",
         {},
         true},
        {"wording in other letter case", "error reading data", {}, false},
        {"wording of a write, no code", "Error writing data to the connection.", {}, false},
        {"read from the link", "", {isc_net_read_err}, true},
        {"write to the link", "", {isc_net_write_err}, true},
        {"network request", "", {isc_network_error}, true},
        {"connection lost to the database", "", {isc_lost_db_connection}, true},
        {"connection lost", "", {isc_conn_lost}, true},
        {"attachment ended by an administrator", "", {isc_att_shutdown}, true},
        {"database shut down", "", {isc_shutdown}, true},
        {"code after another one", "", {isc_dsql_error, isc_net_write_err}, true},
        {"SQL error",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown",
         {isc_dsql_error, isc_sqlerr, isc_dsql_field_err},
         false},
        {"lock conflict", "lock conflict on no wait transaction", {isc_lock_conflict}, false},
        {"duplicate key", "violation of PRIMARY or UNIQUE KEY", {isc_unique_key_violation}, false},
        {"layer's own error", "Banco de dados não conectado", {}, false},
    };
    for (const Caso& caso : casos) {
        // Names the case in a failure; EXPECT_EQ does not stop the loop, so the remaining cases
        // still run.
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(Erro(caso.mensagem, caso.codigos).conexaoPerdida(), caso.perdida);
    }
}

}  // namespace
}  // namespace melkora::fb
