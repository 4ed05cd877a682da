/*
 * Compares connection error codes, which the header writes as plain numbers, with the constants of
 * ibase.h at compile time, so a wrong number stops the build.
 */
#include "platform/firebird/CodigosIsc.h"

#include <ibase.h>

namespace melkora::fb::codigos {

static_assert(kErroRede == isc_network_error);
static_assert(kErroLeituraRede == isc_net_read_err);
static_assert(kErroEscritaRede == isc_net_write_err);
static_assert(kConexaoPerdida == isc_lost_db_connection);
static_assert(kConexaoEncerrada == isc_att_shutdown);
static_assert(kConexaoInterrompida == isc_conn_lost);
static_assert(kBancoEncerrado == isc_shutdown);

}  // namespace melkora::fb::codigos
