#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace melkora::platform::assinatura {

// How this system checks a downloaded program.
enum class Verificacao {
    Ed25519,       // a detached Ed25519 signature of the file's bytes, fetched beside it (Linux)
    Authenticode,  // the signature inside the program file, by the system's trust check (Windows)
};
Verificacao verificacaoDoSistema();

constexpr std::size_t kTamanhoChaveEd25519 = 32;
constexpr std::size_t kTamanhoAssinaturaEd25519 = 64;

// True when `assinatura` (the raw 64 bytes) is a valid Ed25519 signature of `dados` by the raw
// 32-byte public key `chavePublica`. Any other length, a malformed key or a signature that does
// not verify gives false; nothing throws. Always false where the system checks Authenticode.
bool verificarEd25519(std::string_view dados, std::string_view assinatura,
                      std::string_view chavePublica);

// True for a 32-byte key that encodes one of the curve's points of small order. Such a key
// would accept forged signatures of any file (an all-zero placeholder in the settings, say), so
// no check may take it.
bool chaveDeOrdemPequena(std::string_view chavePublica);

// What the system's trust check said of a program file.
struct ResultadoCodigo {
    bool confiavel = false;
    std::string motivo;            // the check's answer: its code and name, or why it could not run
    std::string assinante;         // subject of the signing certificate; empty without one
    std::string impressaoDigital;  // its SHA-256 thumbprint, 64 uppercase hex digits, or empty
    std::chrono::milliseconds duracao{0};
};

// The file's own code signature, checked by the system's trust check where the file lies (by
// its path): any signer the system trusts passes. Revocation is looked up in the local cache
// only, so the check never waits for the network. Never throws. Where the system has no such
// check (Ed25519 above), nothing is trusted.
ResultadoCodigo verificarAssinaturaCodigo(const std::string& caminho);

}  // namespace melkora::platform::assinatura
