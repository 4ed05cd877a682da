/*
 * Makes a throwaway Ed25519 key pair with libsodium and signs test data with it, so that a test
 * can play both the signer and the holder of the public key. The constructor fills both halves in
 * Impl, assinar reads the secret half, and publicaBase64 passes the raw public half through
 * CodificarBase64.
 */
#include <sodium.h>

#include <stdexcept>

#include "support/ChaveEd25519Teste.h"

namespace melkora::teste {

struct ChaveEd25519Teste::Impl {
    unsigned char publica[crypto_sign_PUBLICKEYBYTES];
    unsigned char secreta[crypto_sign_SECRETKEYBYTES];
};

ChaveEd25519Teste::ChaveEd25519Teste() : impl_(std::make_unique<Impl>()) {
    // sodium_init returns 1 when the library was already initialised, as by an earlier object, so
    // only a negative result is a failure.
    if (::sodium_init() < 0 || ::crypto_sign_keypair(impl_->publica, impl_->secreta) != 0) {
        throw std::runtime_error("chave Ed25519 de teste não gerada");
    }
}

ChaveEd25519Teste::~ChaveEd25519Teste() {
    ::sodium_memzero(impl_->secreta, sizeof impl_->secreta);
}

std::string ChaveEd25519Teste::publica() const {
    return std::string(reinterpret_cast<const char*>(impl_->publica), sizeof impl_->publica);
}

std::string ChaveEd25519Teste::publicaBase64() const {
    return CodificarBase64(publica());
}

std::string ChaveEd25519Teste::assinar(std::string_view dados) const {
    std::string assinatura(crypto_sign_BYTES, '\0');
    if (::crypto_sign_detached(reinterpret_cast<unsigned char*>(assinatura.data()), nullptr,
                               reinterpret_cast<const unsigned char*>(dados.data()), dados.size(),
                               impl_->secreta) != 0) {
        throw std::runtime_error("assinatura de teste falhou");
    }
    return assinatura;
}

std::string CodificarBase64(std::string_view bytes) {
    const auto variante = sodium_base64_VARIANT_ORIGINAL;
    // The length macro counts the ending NUL: 32 bytes need 44 characters, so 45 are reserved
    // here.
    std::string saida(sodium_base64_ENCODED_LEN(bytes.size(), variante), '\0');
    ::sodium_bin2base64(saida.data(), saida.size(),
                        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                        variante);
    saida.resize(saida.size() - 1);  // the final NUL
    return saida;
}

}  // namespace melkora::teste
