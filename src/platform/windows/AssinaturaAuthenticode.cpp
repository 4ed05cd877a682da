// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/Assinatura.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::assinatura {

namespace {

// The answers an updater's check may get, by name: the system's own text for them is often
// missing (Wine) or in the desktop's language.
const char* nomeResultado(LONG codigo) {
    // WinVerifyTrust returns a LONG while these constants are HRESULTs, hence the cast. A code not
    // listed gets the general "recusado"; verificarAssinaturaCodigo puts the number before it, so
    // the exact answer is still visible.
    switch (static_cast<HRESULT>(codigo)) {
        case S_OK:
            return "confiável";
        case TRUST_E_NOSIGNATURE:
            return "TRUST_E_NOSIGNATURE, arquivo sem assinatura";
        case TRUST_E_BAD_DIGEST:
            return "TRUST_E_BAD_DIGEST, o arquivo mudou depois de assinado";
        case TRUST_E_CERT_SIGNATURE:
            return "TRUST_E_CERT_SIGNATURE, assinatura do certificado inválida";
        case TRUST_E_SUBJECT_NOT_TRUSTED:
            return "TRUST_E_SUBJECT_NOT_TRUSTED";
        case TRUST_E_EXPLICIT_DISTRUST:
            return "TRUST_E_EXPLICIT_DISTRUST, assinante bloqueado";
        case TRUST_E_SUBJECT_FORM_UNKNOWN:
            return "TRUST_E_SUBJECT_FORM_UNKNOWN, não é um programa assinável";
        case TRUST_E_PROVIDER_UNKNOWN:
            return "TRUST_E_PROVIDER_UNKNOWN";
        case CERT_E_UNTRUSTEDROOT:
            return "CERT_E_UNTRUSTEDROOT, autoridade não confiável";
        case CERT_E_CHAINING:
            return "CERT_E_CHAINING, cadeia incompleta";
        case CERT_E_WRONG_USAGE:
            return "CERT_E_WRONG_USAGE, certificado não é para assinar código";
        case CERT_E_EXPIRED:
            return "CERT_E_EXPIRED, certificado vencido";
        case CERT_E_REVOKED:
            return "CERT_E_REVOKED, certificado revogado";
        case CERT_E_REVOCATION_FAILURE:
            return "CERT_E_REVOCATION_FAILURE, revogação não verificada";
        case CRYPT_E_SECURITY_SETTINGS:
            return "CRYPT_E_SECURITY_SETTINGS, recusado pela política do sistema";
        default:
            return "recusado";
    }
}

// Two digits for each byte, high half first: 0x3F gives "3F". No bytes give an empty text.
std::string hex(const BYTE* bytes, DWORD tamanho) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (DWORD i = 0; i < tamanho; ++i) {
        r += kHex[bytes[i] >> 4];
        r += kHex[bytes[i] & 0xF];
    }
    return r;
}

// The check's state, released when the check is over.
class EstadoConfianca {
public:
    // `arquivo_` keeps only a pointer to the path's characters, so `caminho` must outlive this
    // object; the closing call in the destructor passes the same structures again.
    explicit EstadoConfianca(const std::wstring& caminho) {
        arquivo_.cbStruct = sizeof arquivo_;
        arquivo_.pcwszFilePath = caminho.c_str();
        dados_.cbStruct = sizeof dados_;
        dados_.dwUIChoice = WTD_UI_NONE;
        // Revocation of the whole chain, from what the machine has cached only: a desktop
        // without internet access is never held up, and a revocation it already knows counts.
        dados_.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
        dados_.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
        dados_.dwUnionChoice = WTD_CHOICE_FILE;
        dados_.pFile = &arquivo_;
        // VERIFY leaves the check's state open behind hWVTStateData. assinante reads the
        // certificate from it, and the destructor has to release it.
        dados_.dwStateAction = WTD_STATEACTION_VERIFY;
        // No dialog may appear: the window argument is INVALID_HANDLE_VALUE, which tells Windows
        // there is no user to ask, in line with WTD_UI_NONE.
        resultado_ = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &acao_, &dados_);
    }
    ~EstadoConfianca() {
        // The state is released whatever the result was, as a refused file may leave one too. It
        // needs the same `dados_`, which holds the state's handle.
        dados_.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &acao_, &dados_);
    }
    // A copy would point at the other object's `arquivo_` and release the same state a second
    // time.
    EstadoConfianca(const EstadoConfianca&) = delete;
    EstadoConfianca& operator=(const EstadoConfianca&) = delete;

    LONG resultado() const { return resultado_; }

    // The signing certificate, when the file has a signature the check could read.
    PCCERT_CONTEXT assinante() const {
        // Goes from the state to the first signer and then to the first certificate of its chain,
        // the signer's own. Each step may give null, as for an unsigned file. The certificate
        // belongs to the state: the caller must not free it, nor use it after this object is gone.
        CRYPT_PROVIDER_DATA* provedor = ::WTHelperProvDataFromStateData(dados_.hWVTStateData);
        if (provedor == nullptr) {
            return nullptr;
        }
        CRYPT_PROVIDER_SGNR* assinante = ::WTHelperGetProvSignerFromChain(provedor, 0, FALSE, 0);
        if (assinante == nullptr) {
            return nullptr;
        }
        CRYPT_PROVIDER_CERT* certificado = ::WTHelperGetProvCertFromChain(assinante, 0);
        return certificado != nullptr ? certificado->pCert : nullptr;
    }

private:
    GUID acao_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO arquivo_{};
    WINTRUST_DATA dados_{};
    LONG resultado_ = 0;
};

}  // namespace

Verificacao verificacaoDoSistema() {
    return Verificacao::Authenticode;
}

// Windows' own cryptography has no Ed25519; its downloads are checked by Authenticode.
bool verificarEd25519(std::string_view, std::string_view, std::string_view) {
    // The answer is false for every input, so no Ed25519 signature passes on this platform.
    return false;
}

// `assinante` and `impressaoDigital` can be filled for a refused file too, since a signature may
// be readable yet rejected. Callers must decide by `confiavel`, never by the presence of a name.
ResultadoCodigo verificarAssinaturaCodigo(const std::string& caminho) {
    ResultadoCodigo r;
    const auto inicio = std::chrono::steady_clock::now();
    const std::wstring largo = windows::largo(caminho);
    {
        // The inner block releases the state before the time is taken, so `duracao` includes the
        // release.
        const EstadoConfianca verificacao(largo);
        const LONG codigo = verificacao.resultado();
        r.confiavel = codigo == 0;
        char numero[16];
        // Takes 11 characters with the closing null. An unsigned file gives "0x800B0100
        // TRUST_E_NOSIGNATURE, arquivo sem assinatura".
        std::snprintf(numero, sizeof numero, "0x%08lX", static_cast<unsigned long>(codigo));
        r.motivo = std::string(numero) + " " + nomeResultado(codigo);
        if (PCCERT_CONTEXT certificado = verificacao.assinante()) {
            // A subject name longer than the buffer is cut to fit and still ends in a null.
            wchar_t nome[1024] = {};
            ::CertNameToStrW(X509_ASN_ENCODING, &certificado->pCertInfo->Subject,
                             CERT_X500_NAME_STR, nome, static_cast<DWORD>(std::size(nome)));
            r.assinante = windows::utf8(nome);
            // SHA-256 over the whole encoded certificate gives 32 bytes, hence 64 hexadecimal
            // digits. If hashing fails, `impressaoDigital` is not set, while the verdict and the
            // name stay.
            BYTE resumo[32];
            DWORD tamanho = sizeof resumo;
            if (::CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr,
                                        certificado->pbCertEncoded, certificado->cbCertEncoded,
                                        resumo, &tamanho) &&
                tamanho == sizeof resumo) {
                r.impressaoDigital = hex(resumo, tamanho);
            }
        }
    }
    r.duracao = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - inicio);
    return r;
}

}  // namespace melkora::platform::assinatura
