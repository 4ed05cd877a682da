#include <openssl/evp.h>

#include <memory>

#include "platform/Assinatura.h"

namespace melkora::platform::assinatura {

namespace {

struct LiberaChave {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct LiberaContexto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

const unsigned char* bytes(std::string_view texto) {
    return reinterpret_cast<const unsigned char*>(texto.data());
}

}  // namespace

bool verificarEd25519(std::string_view dados, std::string_view assinatura,
                      std::string_view chavePublica) {
    if (assinatura.size() != kTamanhoAssinaturaEd25519 ||
        chavePublica.size() != kTamanhoChaveEd25519 || chaveDeOrdemPequena(chavePublica)) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, LiberaChave> chave(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, bytes(chavePublica), chavePublica.size()));
    std::unique_ptr<EVP_MD_CTX, LiberaContexto> contexto(EVP_MD_CTX_new());
    if (!chave || !contexto) {
        return false;
    }
    // Ed25519 is a one-shot scheme: no digest is named, the whole message goes in one call.
    return EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, chave.get()) == 1 &&
           EVP_DigestVerify(contexto.get(), bytes(assinatura), assinatura.size(), bytes(dados),
                            dados.size()) == 1;
}

}  // namespace melkora::platform::assinatura
