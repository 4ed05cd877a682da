#pragma once

#include <cstdint>

// ISC error codes the rules look for, without the client's headers.
namespace melkora::fb::codigos {

inline constexpr std::intptr_t kErroRede = 335544721;             // isc_network_error
inline constexpr std::intptr_t kErroLeituraRede = 335544726;      // isc_net_read_err
inline constexpr std::intptr_t kErroEscritaRede = 335544727;      // isc_net_write_err
inline constexpr std::intptr_t kConexaoPerdida = 335544741;       // isc_lost_db_connection
inline constexpr std::intptr_t kConexaoEncerrada = 335544856;     // isc_att_shutdown
inline constexpr std::intptr_t kConexaoInterrompida = 335544648;  // isc_conn_lost
inline constexpr std::intptr_t kBancoEncerrado = 335544528;       // isc_shutdown
inline constexpr std::intptr_t kChaveDuplicada = 335544665;       // isc_unique_key_violation

}  // namespace melkora::fb::codigos
