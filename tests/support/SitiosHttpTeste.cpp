/*
 * Gives a set of test servers their answers. Each RotasTeste installs a default handler that
 * shares a locked state with it: the handler records the target, then tries the fixed answers, the
 * echo and finally a 404. SitiosHttpTeste issues the certificates, builds the servers from them,
 * attaches the routes and fixes the answers.
 */
#include "support/SitiosHttpTeste.h"

#include <chrono>
#include <utility>

namespace melkora::teste {

namespace {

// The request as the server read it, for the tests to look at.
RespostaTeste eco(const RequisicaoRecebida& r) {
    std::string corpo = r.metodo + " " + r.alvo + " " + r.versao + "\n";
    for (const auto& [nome, valor] : r.cabecalhos) {
        corpo += nome + ": " + valor + "\n";
    }
    return RespostaTeste::comStatus(200, corpo);
}

}  // namespace

struct RotasTeste::Estado {
    std::mutex trava;
    std::map<std::string, RespostaTeste> fixas;
    std::vector<std::string> alvos;

    RespostaTeste responder(const RequisicaoRecebida& r) {
        // Handler calls and fixar may come from different threads, so both take this lock.
        std::lock_guard t(trava);
        // Answered before the recording below, so asking for the list does not add to it.
        if (r.alvo == "/_alvos") {
            std::string corpo;
            for (const auto& alvo : alvos) {
                corpo += alvo + "\n";
            }
            return RespostaTeste::comStatus(200, corpo);
        }
        alvos.push_back(r.alvo);
        // The whole target must match, query included: "/ok?x=1" misses "/ok" and gets the 404.
        if (auto fixa = fixas.find(r.alvo); fixa != fixas.end()) {
            return fixa->second;
        }
        if (r.alvo.starts_with("/eco")) {
            return eco(r);
        }
        return RespostaTeste::comStatus(404, "não encontrado");
    }
};

RotasTeste::RotasTeste(ServidorHttpTeste& servidor) : estado_(std::make_shared<Estado>()) {
    // The handler captures its own shared_ptr to the state, not this object.
    servidor.responderPadrao(
        [estado = estado_](const RequisicaoRecebida& r) { return estado->responder(r); });
}

void RotasTeste::fixar(const std::string& alvo, RespostaTeste resposta) {
    std::lock_guard t(estado_->trava);
    estado_->fixas[alvo] = std::move(resposta);
}

// Members are built in declaration order: the authority before the servers it certifies, the
// servers before their routes.
SitiosHttpTeste::SitiosHttpTeste()
    : principal(autoridade.emitir("IP:127.0.0.1,DNS:localhost")),
      outroNome(autoridade.emitir("DNS:outro.exemplo")),
      proprio(autoridade.autoAssinado("IP:127.0.0.1,DNS:localhost")),
      rotas(principal),
      rotasOutroNome(outroNome),
      rotasProprio(proprio),
      rotasSemTls(semTls) {
    for (RotasTeste* r : {&rotas, &rotasOutroNome, &rotasProprio, &rotasSemTls}) {
        r->fixar("/ok", RespostaTeste::comStatus(200, "corpo do arquivo"));
    }
    rotas.fixar("/404", RespostaTeste::comStatus(404, "página de erro"));
    rotas.fixar("/500", RespostaTeste::comStatus(500, "erro interno"));
    for (const int status : {301, 302, 303, 307, 308}) {
        // No answer is fixed for this target here, so a client that follows gets a 404, and the
        // visit shows in "/_alvos".
        const std::string destino = "/destino-redirecionado";
        rotas.fixar("/" + std::to_string(status),
                    RespostaTeste::redirecionar(
                        status % 2 ? "http://" + principal.host() + destino : destino, status));
    }
    RespostaTeste lento = RespostaTeste::comStatus(200, "abcdef");
    lento.modo = RespostaTeste::Modo::AosPoucos;
    lento.intervalo = std::chrono::milliseconds(400);  // 2.4 s in all
    rotas.fixar("/lento", lento);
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
        // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once, zero
        // included; byte 37 is 259 % 256 = 3.
        binario[i] = static_cast<char>(i * 7 % 256);
    }
    rotas.fixar("/binario", RespostaTeste::comStatus(200, binario));
}

}  // namespace melkora::teste
