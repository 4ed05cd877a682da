/*
 * Checks Ed25519 signatures with OpenSSL's libcrypto, loaded at run time. verificarEd25519 refuses
 * unfit sizes and keys first, then builds a Crypto, which loads the library and binds the
 * functions needed, and runs one verification through those pointers. A library that cannot be
 * loaded counts as a failed check and leaves a warning in the log. Signatures of program code are
 * not checked here, and the result says so.
 */
#include <openssl/evp.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Assinatura.h"
#include "platform/Biblioteca.h"
#include "platform/Registro.h"

namespace melkora::platform::assinatura {

namespace {

// libcrypto is loaded for a check, not linked: most runs never check a download. OpenSSL
// never leaves the process once loaded, so after a check it stays.
class Crypto {
public:
    Crypto() : biblioteca_("libcrypto.so.3") {
        ligar(novaChave, "EVP_PKEY_new_raw_public_key");
        ligar(liberarChave, "EVP_PKEY_free");
        ligar(novoContexto, "EVP_MD_CTX_new");
        ligar(liberarContexto, "EVP_MD_CTX_free");
        ligar(iniciarVerificacao, "EVP_DigestVerifyInit");
        ligar(verificar, "EVP_DigestVerify");
    }

    // decltype takes the signatures from the OpenSSL header without needing the symbols at link
    // time.
    decltype(&EVP_PKEY_new_raw_public_key) novaChave = nullptr;
    decltype(&EVP_PKEY_free) liberarChave = nullptr;
    decltype(&EVP_MD_CTX_new) novoContexto = nullptr;
    decltype(&EVP_MD_CTX_free) liberarContexto = nullptr;
    decltype(&EVP_DigestVerifyInit) iniciarVerificacao = nullptr;
    decltype(&EVP_DigestVerify) verificar = nullptr;

private:
    template <class F>
    void ligar(F& funcao, const char* nome) {
        biblioteca_.ligar(funcao, nome, "libcrypto");
    }

    Biblioteca biblioteca_;
};

// The deleters carry a pointer to the Crypto because the functions that free these objects are
// reached through it.
struct LiberaChave {
    const Crypto* crypto;
    void operator()(EVP_PKEY* p) const { crypto->liberarChave(p); }
};
struct LiberaContexto {
    const Crypto* crypto;
    void operator()(EVP_MD_CTX* c) const { crypto->liberarContexto(c); }
};

const unsigned char* bytes(std::string_view texto) {
    return reinterpret_cast<const unsigned char*>(texto.data());
}

}  // namespace

Verificacao verificacaoDoSistema() {
    return Verificacao::Ed25519;
}

ResultadoCodigo verificarAssinaturaCodigo(const std::string&) {
    ResultadoCodigo r;
    r.motivo = "sem verificação de assinatura de código neste sistema";
    return r;
}

// True only when OpenSSL answers exactly 1 to both calls: for the verification, 0 means a
// signature that does not match and a negative value an error, so a plain test for non-zero would
// accept errors.
bool verificarEd25519(std::string_view dados, std::string_view assinatura,
                      std::string_view chavePublica) {
    if (assinatura.size() != kTamanhoAssinaturaEd25519 ||
        chavePublica.size() != kTamanhoChaveEd25519 || chaveDeOrdemPequena(chavePublica)) {
        return false;
    }
    // Declared before the key and the context so that it is destroyed after them: their deleters
    // call through it.
    std::unique_ptr<Crypto> crypto;
    try {
        crypto = std::make_unique<Crypto>();
    } catch (const std::exception& erro) {
        registro::aviso(std::string("verificação de assinatura indisponível: ") + erro.what());
        return false;
    }
    const Crypto& c = *crypto;
    std::unique_ptr<EVP_PKEY, LiberaChave> chave(
        c.novaChave(EVP_PKEY_ED25519, nullptr, bytes(chavePublica), chavePublica.size()),
        LiberaChave{&c});
    std::unique_ptr<EVP_MD_CTX, LiberaContexto> contexto(c.novoContexto(), LiberaContexto{&c});
    if (!chave || !contexto) {
        return false;
    }
    // Ed25519 is a one-shot scheme: no digest is named, the whole message goes in one call.
    return c.iniciarVerificacao(contexto.get(), nullptr, nullptr, nullptr, chave.get()) == 1 &&
           c.verificar(contexto.get(), bytes(assinatura), assinatura.size(), bytes(dados),
                       dados.size()) == 1;
}

}  // namespace melkora::platform::assinatura
