/*
 * Makes keys and X.509 certificates with OpenSSL while the test runs and writes them as PEM files.
 * The authority's constructor creates its own key and self-signed certificate, which stay in
 * memory to sign what is issued later. Each issuing method takes the next number, makes a new key,
 * has novoCertificado build and sign the certificate, and writes both files under that number. A
 * step that fails throws through exigir, so a test does not go on with half a certificate.
 */
#include "support/CertificadosTeste.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace melkora::teste {

namespace {

struct LiberaChave {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct LiberaX509 {
    void operator()(X509* x) const { X509_free(x); }
};
struct LiberaExtensao {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose. The file
// is closed when the writing function returns, before the caller hands out its path.
struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Chave = std::unique_ptr<EVP_PKEY, LiberaChave>;
using Certificado = std::unique_ptr<X509, LiberaX509>;

// `passo` completes the message: "a chave" gives "certificado de teste: falhou a chave".
void exigir(bool condicao, const char* passo) {
    if (!condicao) {
        throw std::runtime_error(std::string("certificado de teste: falhou ") + passo);
    }
}

Chave novaChave(bool rsa) {
    // The key size travels through variadic arguments, where OpenSSL reads a size_t; a plain int
    // literal would have the wrong type, hence the cast.
    Chave chave(rsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048))
                    : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    exigir(chave != nullptr, "a chave");
    return chave;
}

// Adds one extension written in OpenSSL's configuration syntax. The context names issuer and
// subject because values such as "hash" and "keyid:always" are computed from those certificates.
// X509_add_ext stores a copy, so the extension made here is freed on return.
void extensao(X509* certificado, X509* emissor, int nid, const std::string& valor) {
    X509V3_CTX contexto;
    X509V3_set_ctx_nodb(&contexto);
    X509V3_set_ctx(&contexto, emissor, certificado, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, LiberaExtensao> e(
        X509V3_EXT_conf_nid(nullptr, &contexto, nid, valor.c_str()));
    exigir(e != nullptr && X509_add_ext(certificado, e.get(), -1) == 1, "uma extensão");
}

// What an end certificate is for: its extended key usage, its names (none when empty) and its
// revocation list's address (none when empty).
struct Uso {
    std::string estendido = "serverAuth";
    std::string nomesAlternativos;
    std::string urlCrl;
};

// A version 3 certificate valid from an hour ago for a day. Without an issuer it signs itself;
// without a use it is an authority.
Certificado novoCertificado(EVP_PKEY* chave, const std::string& nomeComum, long serie,
                            X509* emissor, EVP_PKEY* chaveEmissor, const std::optional<Uso>& uso) {
    Certificado c(X509_new());
    exigir(c != nullptr, "o certificado");
    X509* x = c.get();
    // The field counts from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serie);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, chave);
    X509_NAME* nome = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(nomeComum.c_str()), -1, -1,
                               0);
    // Without an issuer the certificate stands in as its own, so its subject name must already be
    // set when it is copied as the issuer name.
    X509* assinante = emissor != nullptr ? emissor : x;
    X509_set_issuer_name(x, X509_get_subject_name(assinante));
    // The order matters: the hash needs the public key set above, and "keyid:always" copies the
    // issuer's subject key identifier, which for a self-signed certificate is the one just added.
    extensao(x, assinante, NID_subject_key_identifier, "hash");
    extensao(x, assinante, NID_authority_key_identifier, "keyid:always");
    // No use means an authority, which may sign certificates and revocation lists. With a use,
    // CA:FALSE holds even when the certificate signs itself, as in autoAssinado.
    if (!uso) {
        extensao(x, assinante, NID_basic_constraints, "critical,CA:TRUE");
        extensao(x, assinante, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        extensao(x, assinante, NID_basic_constraints, "critical,CA:FALSE");
        extensao(x, assinante, NID_key_usage, "critical,digitalSignature");
        extensao(x, assinante, NID_ext_key_usage, uso->estendido);
        if (!uso->nomesAlternativos.empty()) {
            extensao(x, assinante, NID_subject_alt_name, uso->nomesAlternativos);
        }
        if (!uso->urlCrl.empty()) {
            extensao(x, assinante, NID_crl_distribution_points, "URI:" + uso->urlCrl);
        }
    }
    // Signing comes last because the signature covers all fields and extensions. X509_sign returns
    // the signature's length, or zero on failure, hence the comparison with zero.
    exigir(X509_sign(x, chaveEmissor != nullptr ? chaveEmissor : chave, EVP_sha256()) > 0,
           "a assinatura");
    return c;
}

void gravarCertificado(const std::string& caminho, X509* certificado) {
    std::unique_ptr<std::FILE, FechaArquivo> f(std::fopen(caminho.c_str(), "wb"));
    exigir(f && PEM_write_X509(f.get(), certificado) == 1, "a gravação do certificado");
}

void gravarChave(const std::string& caminho, EVP_PKEY* chave) {
    std::unique_ptr<std::FILE, FechaArquivo> f(std::fopen(caminho.c_str(), "wb"));
    // No cipher and no passphrase are given, so the key is stored unencrypted and can be loaded
    // without a prompt.
    exigir(f && PEM_write_PrivateKey(f.get(), chave, nullptr, nullptr, 0, nullptr, nullptr) == 1,
           "a gravação da chave");
}

// Hashes the certificate's DER form, so the result does not depend on the PEM file's layout.
std::string impressaoDigital(X509* certificado) {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    exigir(X509_digest(certificado, EVP_sha256(), resumo, &tamanho) == 1, "a impressão digital");
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned int i = 0; i < tamanho; ++i) {
        // The high half of the byte goes first: 0xA7 gives index 10, 'A', then index 7, '7'. The
        // 32 bytes of SHA-256 make 64 digits.
        r += kHex[resumo[i] >> 4];
        r += kHex[resumo[i] & 0xF];
    }
    return r;
}

}  // namespace

// Keeps the OpenSSL types out of the header.
struct AutoridadeTeste::Impl {
    bool rsa = false;
    Chave chave;
    Certificado certificado;
};

AutoridadeTeste::AutoridadeTeste(bool rsa, const std::string& nome)
    : impl_(std::make_unique<Impl>()) {
    impl_->rsa = rsa;
    impl_->chave = novaChave(rsa);
    // The authority takes serial 1; issued certificates start at 101, so their serials do not meet
    // it.
    impl_->certificado =
        novoCertificado(impl_->chave.get(), nome, 1, nullptr, nullptr, std::nullopt);
    certificado_ = pasta_ / "ca.pem";
    gravarCertificado(certificado_, impl_->certificado.get());
}

// Defined here because unique_ptr needs the complete Impl to delete it.
AutoridadeTeste::~AutoridadeTeste() = default;

CertificadoServidor AutoridadeTeste::emitir(const std::string& nomesAlternativos) {
    // The counter is shared by the three issuing methods, so numbers do not repeat within one
    // authority: a first call here gives serial 101 and servidor1.pem, and a following
    // autoAssinado gives 102 and proprio2.pem.
    const int numero = ++emitidos_;
    Chave chave = novaChave(impl_->rsa);
    Certificado c =
        novoCertificado(chave.get(), "servidor de teste", 100 + numero, impl_->certificado.get(),
                        impl_->chave.get(), Uso{"serverAuth", nomesAlternativos, ""});
    CertificadoServidor r{pasta_ / ("servidor" + std::to_string(numero) + ".pem"),
                          pasta_ / ("servidor" + std::to_string(numero) + ".key")};
    gravarCertificado(r.certificado, c.get());
    gravarChave(r.chave, chave.get());
    return r;
}

CertificadoServidor AutoridadeTeste::autoAssinado(const std::string& nomesAlternativos) {
    const int numero = ++emitidos_;
    Chave chave = novaChave(impl_->rsa);
    // With null issuer and issuer key, novoCertificado signs with the new key itself, and the
    // authority takes no part.
    Certificado c = novoCertificado(chave.get(), "servidor de teste", 100 + numero, nullptr,
                                    nullptr, Uso{"serverAuth", nomesAlternativos, ""});
    CertificadoServidor r{pasta_ / ("proprio" + std::to_string(numero) + ".pem"),
                          pasta_ / ("proprio" + std::to_string(numero) + ".key")};
    gravarCertificado(r.certificado, c.get());
    gravarChave(r.chave, chave.get());
    return r;
}

CertificadoAssinante AutoridadeTeste::emitirAssinante(const std::string& nomeComum,
                                                      const std::string& uso,
                                                      const std::string& urlCrl) {
    const int numero = ++emitidos_;
    Chave chave = novaChave(impl_->rsa);
    // The empty second field leaves out the alternative names; the signer is known by its common
    // name.
    Certificado c = novoCertificado(chave.get(), nomeComum, 100 + numero, impl_->certificado.get(),
                                    impl_->chave.get(), Uso{uso, "", urlCrl});
    CertificadoAssinante r{pasta_ / ("assinante" + std::to_string(numero) + ".pem"),
                           pasta_ / ("assinante" + std::to_string(numero) + ".key"),
                           impressaoDigital(c.get())};
    gravarCertificado(r.certificado, c.get());
    gravarChave(r.chave, chave.get());
    return r;
}

}  // namespace melkora::teste
