/*
 * Holds a new Ed25519 key pair in memory and gives out its public half and signatures as raw
 * bytes, or the public key as Base64. Failures in OpenSSL's key and signing calls throw, so a test
 * never compares against an empty key or signature.
 */
#include "support/ChaveEd25519Teste.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace melkora::teste {

namespace {

struct LiberaChave {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct LiberaContexto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

struct ChaveEd25519Teste::Impl {
    std::unique_ptr<EVP_PKEY, LiberaChave> chave;
};

ChaveEd25519Teste::ChaveEd25519Teste() : impl_(std::make_unique<Impl>()) {
    impl_->chave.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!impl_->chave) {
        throw std::runtime_error("chave Ed25519 de teste não gerada");
    }
}

ChaveEd25519Teste::~ChaveEd25519Teste() = default;

std::string ChaveEd25519Teste::publica() const {
    std::string bytes(32, '\0');
    // Goes in as the buffer's size and comes back as the number of bytes written, so it is checked
    // again.
    std::size_t tamanho = bytes.size();
    if (EVP_PKEY_get_raw_public_key(
            impl_->chave.get(), reinterpret_cast<unsigned char*>(bytes.data()), &tamanho) != 1 ||
        tamanho != 32) {
        throw std::runtime_error("chave pública de teste não lida");
    }
    return bytes;
}

std::string ChaveEd25519Teste::publicaBase64() const {
    return CodificarBase64(publica());
}

std::string ChaveEd25519Teste::assinar(std::string_view dados) const {
    std::unique_ptr<EVP_MD_CTX, LiberaContexto> contexto(EVP_MD_CTX_new());
    std::string assinatura(64, '\0');
    std::size_t tamanho = assinatura.size();
    if (!contexto ||
        EVP_DigestSignInit(contexto.get(), nullptr, nullptr, nullptr, impl_->chave.get()) != 1 ||
        EVP_DigestSign(contexto.get(), reinterpret_cast<unsigned char*>(assinatura.data()),
                       &tamanho, reinterpret_cast<const unsigned char*>(dados.data()),
                       dados.size()) != 1) {
        throw std::runtime_error("assinatura de teste falhou");
    }
    assinatura.resize(tamanho);
    return assinatura;
}

std::string CodificarBase64(std::string_view bytes) {
    // Each started group of three bytes becomes four characters, plus one for the NUL that
    // EVP_EncodeBlock appends. A 32-byte key needs 4 * 11 + 1 = 45 bytes, and n is 44, without the
    // NUL. Empty input gives an empty string.
    std::vector<unsigned char> saida(4 * ((bytes.size() + 2) / 3) + 1);
    const int n =
        EVP_EncodeBlock(saida.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(saida.data()), static_cast<std::size_t>(n));
}

}  // namespace melkora::teste
