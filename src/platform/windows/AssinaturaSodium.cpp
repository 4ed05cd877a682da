/*
 * Verifies a detached Ed25519 signature through libsodium, refusing wrong sizes and the keys that
 * chaveDeOrdemPequena reports before the library is called.
 */
#include <sodium.h>

#include "platform/Assinatura.h"

namespace melkora::platform::assinatura {

bool verificarEd25519(std::string_view dados, std::string_view assinatura,
                      std::string_view chavePublica) {
    // libsodium takes signature and key as bare pointers of fixed length, so both sizes must match
    // exactly or it would read beyond the views.
    if (assinatura.size() != kTamanhoAssinaturaEd25519 ||
        chavePublica.size() != kTamanhoChaveEd25519 || chaveDeOrdemPequena(chavePublica)) {
        return false;
    }
    static const int iniciada = ::sodium_init();
    (void)iniciada;  // Ed25519 needs none of what sodium_init may fail to set up
    return ::crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(assinatura.data()),
               reinterpret_cast<const unsigned char*>(dados.data()), dados.size(),
               reinterpret_cast<const unsigned char*>(chavePublica.data())) == 0;
}

}  // namespace melkora::platform::assinatura
