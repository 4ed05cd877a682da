#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/CertificadosTeste.h"
#include "support/ServidorHttpTeste.h"

namespace melkora::teste {

// The routes of one server. Besides the fixed ones: "/eco..." answers with the request,
// "/_alvos" with the targets asked for so far, one a line. (The server's own record cannot be
// read from inside its handler, nor from a test under Wine.)
class RotasTeste {
public:
    // The state lives as long as the server's handler, which may outlive this object.
    explicit RotasTeste(ServidorHttpTeste& servidor);
    void fixar(const std::string& alvo, RespostaTeste resposta);

private:
    struct Estado;
    std::shared_ptr<Estado> estado_;
};

// The loopback sites that the HTTP client's tests of both systems ask, with the same routes:
// "/ok", "/404", "/500", the redirects "/301" ... "/308" (to "/destino-redirecionado", the odd
// ones by a whole URL), "/lento", "/cortado", "/mudo", "/grande", "/vazio", "/204" and
// "/binario" on the main one, "/ok" on the others.
struct SitiosHttpTeste {
    SitiosHttpTeste();

    AutoridadeTeste autoridade;
    ServidorHttpTeste principal;
    ServidorHttpTeste outroNome;  // a certificate of the authority for another name
    // Its name is right: only the check of the chain against the test authority refuses it.
    ServidorHttpTeste proprio;
    ServidorHttpTeste semTls;  // answers only plain HTTP
    RotasTeste rotas;
    RotasTeste rotasOutroNome;
    RotasTeste rotasProprio;
    RotasTeste rotasSemTls;
};

}  // namespace melkora::teste
