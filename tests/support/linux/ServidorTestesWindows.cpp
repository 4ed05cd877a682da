// The loopback HTTP(S) servers of the Windows tests, which run under Wine and cannot start a
// Linux program themselves: the test script starts this one, reads the lines it prints
// ("NAME=value", then "pronto") into the tests' environment, and closes its standard input
// when the tests are over.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/CertificadosTeste.h"
#include "support/ProxyTcp.h"
#include "support/ServidorHttpTeste.h"

using namespace melkora::teste;

namespace {

// The request as the server read it, for the tests to look at.
RespostaTeste eco(const RequisicaoRecebida& r) {
    std::string corpo = r.metodo + " " + r.alvo + " " + r.versao + "\n";
    for (const auto& [nome, valor] : r.cabecalhos) {
        corpo += nome + ": " + valor + "\n";
    }
    return RespostaTeste::comStatus(200, corpo);
}

// The routes of one server. Besides the fixed ones: "/eco..." answers with the request,
// "/_alvos" with the targets asked for so far, one a line. (The server's own record cannot be
// read from inside its handler.)
class Rotas {
public:
    // The state lives as long as the server's handler, which may outlive this object.
    explicit Rotas(ServidorHttpTeste& servidor) : estado_(std::make_shared<Estado>()) {
        servidor.responderPadrao(
            [estado = estado_](const RequisicaoRecebida& r) { return estado->responder(r); });
    }
    void fixar(const std::string& alvo, RespostaTeste resposta) {
        std::lock_guard t(estado_->trava);
        estado_->fixas[alvo] = std::move(resposta);
    }

private:
    struct Estado {
        std::mutex trava;
        std::map<std::string, RespostaTeste> fixas;
        std::vector<std::string> alvos;

        RespostaTeste responder(const RequisicaoRecebida& r) {
            std::lock_guard t(trava);
            if (r.alvo == "/_alvos") {
                std::string corpo;
                for (const auto& alvo : alvos) {
                    corpo += alvo + "\n";
                }
                return RespostaTeste::comStatus(200, corpo);
            }
            alvos.push_back(r.alvo);
            if (auto fixa = fixas.find(r.alvo); fixa != fixas.end()) {
                return fixa->second;
            }
            if (r.alvo.starts_with("/eco")) {
                return eco(r);
            }
            return RespostaTeste::comStatus(404, "não encontrado");
        }
    };
    std::shared_ptr<Estado> estado_;
};

}  // namespace

int main() {
    AutoridadeTeste autoridade;
    ServidorHttpTeste principal(autoridade.emitir("IP:127.0.0.1,DNS:localhost"));
    ServidorHttpTeste outroNome(autoridade.emitir("DNS:outro.exemplo"));
    // Its name is right: only the check of the chain against the test authority refuses it.
    ServidorHttpTeste proprio(autoridade.autoAssinado("IP:127.0.0.1,DNS:localhost"));
    ServidorHttpTeste semTls;
    Rotas rotas(principal);
    Rotas rotasOutroNome(outroNome);
    Rotas rotasProprio(proprio);
    Rotas rotasSemTls(semTls);
    for (Rotas* r : {&rotas, &rotasOutroNome, &rotasProprio, &rotasSemTls}) {
        r->fixar("/ok", RespostaTeste::comStatus(200, "corpo do arquivo"));
    }
    rotas.fixar("/404", RespostaTeste::comStatus(404, "página de erro"));
    rotas.fixar("/500", RespostaTeste::comStatus(500, "erro interno"));
    rotas.fixar("/301", RespostaTeste::redirecionar("/destino-redirecionado"));
    rotas.fixar("/302", RespostaTeste::redirecionar("/destino-redirecionado"));
    RespostaTeste cortado = RespostaTeste::comStatus(200, "metade");
    cortado.modo = RespostaTeste::Modo::CorpoCortado;
    rotas.fixar("/cortado", cortado);
    RespostaTeste mudo;
    mudo.modo = RespostaTeste::Modo::NuncaResponde;
    rotas.fixar("/mudo", mudo);
    rotas.fixar("/grande", RespostaTeste::comStatus(200, std::string(5000, 'x')));
    rotas.fixar("/vazio", RespostaTeste::comStatus(200, ""));
    rotas.fixar("/204", RespostaTeste::comStatus(204, ""));
    std::string binario(300000, '\0');
    for (std::size_t i = 0; i < binario.size(); ++i) {
        binario[i] = static_cast<char>(i * 7 % 256);
    }
    rotas.fixar("/binario", RespostaTeste::comStatus(200, binario));

    // A relay to the Firebird server on 127.0.0.1:3050, which any request to its control server
    // freezes for good: a server that stops answering while its link stays up.
    ProxyTcp releFirebird(3050);
    ServidorHttpTeste controleRele;
    controleRele.responderPadrao([&releFirebird](const RequisicaoRecebida&) {
        releFirebird.congelar();
        return RespostaTeste::comStatus(200, "congelado");
    });

    std::cout << "MELKORA_TESTE_RELE_FIREBIRD=" << releFirebird.porta() << "\n"
              << "MELKORA_TESTE_CONGELAR_RELE=" << controleRele.host() << "\n"
              << "MELKORA_TESTE_HOST=" << principal.host() << "\n"
              << "MELKORA_TESTE_HOST_OUTRO_NOME=" << outroNome.host() << "\n"
              << "MELKORA_TESTE_HOST_PROPRIO=" << proprio.host() << "\n"
              << "MELKORA_TESTE_HOST_SEM_TLS=" << semTls.host() << "\n"
              << "MELKORA_TESTE_CA=" << autoridade.certificado() << "\n"
              << "pronto" << std::endl;

    // Until the script closes our input (or goes away); an hour at most.
    ::alarm(3600);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
