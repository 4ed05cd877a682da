#pragma once

#include <cstddef>
#include <string_view>

namespace melkora::platform::assinatura {

constexpr std::size_t kTamanhoChaveEd25519 = 32;
constexpr std::size_t kTamanhoAssinaturaEd25519 = 64;

// True when `assinatura` (the raw 64 bytes) is a valid Ed25519 signature of `dados` by the raw
// 32-byte public key `chavePublica`. Any other length, a malformed key or a signature that does
// not verify gives false; nothing throws.
bool verificarEd25519(std::string_view dados, std::string_view assinatura,
                      std::string_view chavePublica);

// True for a 32-byte key that encodes one of the curve's points of small order. Such a key
// would accept forged signatures of any file (an all-zero placeholder in the settings, say), so
// no check may take it.
bool chaveDeOrdemPequena(std::string_view chavePublica);

}  // namespace melkora::platform::assinatura
