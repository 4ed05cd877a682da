#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace melkora::update {

// The trusted updater keys of the setting: a comma-separated list of base64-encoded raw 32-byte
// Ed25519 public keys, blanks around items ignored. Items that are not such a key are left out.
std::vector<std::string> ChavesAtualizador(const std::string& configuracao);

// True when the raw 64-byte signature of the bytes verifies with one of the keys.
bool AssinaturaValida(std::string_view dados, std::string_view assinatura,
                      const std::vector<std::string>& chaves);

// Strict base64 (standard alphabet, padded to a multiple of four); nullopt when the text is not.
std::optional<std::string> DecodificarBase64(std::string_view texto);

}  // namespace melkora::update
