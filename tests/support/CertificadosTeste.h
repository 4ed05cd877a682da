#pragma once

#include <memory>
#include <string>

#include "support/PastaTemporaria.h"

namespace melkora::teste {

// A server's certificate and private key, as PEM files.
struct CertificadoServidor {
    std::string certificado;
    std::string chave;
};

// A code-signing certificate and its private key, as PEM files, with the SHA-256 thumbprint of
// the certificate (64 uppercase hex digits).
struct CertificadoAssinante {
    std::string certificado;
    std::string chave;
    std::string impressaoDigital;
};

// A certificate authority made with OpenSSL when the test runs, in a temporary folder of its
// own. Its certificate file is what the CA-bundle setting names.
class AutoridadeTeste {
public:
    // P-256 keys, or RSA ones (Wine's Authenticode check verifies no ECDSA certificate).
    explicit AutoridadeTeste(bool rsa = false, const std::string& nome = "melkora CA de teste");
    ~AutoridadeTeste();
    AutoridadeTeste(const AutoridadeTeste&) = delete;
    AutoridadeTeste& operator=(const AutoridadeTeste&) = delete;

    const std::string& certificado() const { return certificado_; }

    // A server certificate signed by this authority for the subject alternative names, in
    // OpenSSL's form ("IP:127.0.0.1,DNS:localhost").
    CertificadoServidor emitir(const std::string& nomesAlternativos);
    // A certificate for the names that signs itself: no authority vouches for it.
    CertificadoServidor autoAssinado(const std::string& nomesAlternativos);

    // A certificate for signing programs, for the common name, with the extended key usage
    // given ("codeSigning"; "serverAuth" makes one that is not for code) and, when `urlCrl` is
    // given, that address as its revocation list's.
    CertificadoAssinante emitirAssinante(const std::string& nomeComum, const std::string& uso,
                                         const std::string& urlCrl = "");

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    PastaTemporaria pasta_;
    std::string certificado_;
    int emitidos_ = 0;
};

}  // namespace melkora::teste
