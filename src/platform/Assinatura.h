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

}  // namespace melkora::platform::assinatura
