#pragma once

#include <cstddef>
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

// The updater signers of the setting: a comma-separated list of SHA-256 thumbprints of signing
// certificates, 64 hex digits each; letter case, blanks and colons are ignored, so a thumbprint
// pasted from `openssl x509 -fingerprint -sha256` or in groups is taken as it is. Each comes back
// as 64 uppercase digits; items that are not a thumbprint are left out.
std::vector<std::string> AssinantesAtualizador(const std::string& configuracao);

// The items of a comma-separated setting that hold more than blanks.
std::size_t ItensConfiguracao(const std::string& configuracao);

// True when the signer (its thumbprint as the system's check gives it) may sign the updater:
// any signer while the setting lists nothing, else only a listed one. A setting that lists
// only items that are no thumbprint accepts no signer.
bool AssinanteAceito(const std::string& impressaoDigital, const std::string& configuracao);

// Checks a downloaded updater with the system's trust check and the signers setting, and logs
// the signer's subject and thumbprint with the outcome and its reason. A signer that the
// setting does not list counts only for a file fetched over https (the site's certificate
// checked): over plain http anyone on the path chooses the file, so only a listed signer does.
bool AtualizadorConfiavel(const std::string& arquivo, const std::string& assinantes, bool porHttps);

// Strict base64 (standard alphabet, padded to a multiple of four); nullopt when the text is not.
std::optional<std::string> DecodificarBase64(std::string_view texto);

}  // namespace melkora::update
