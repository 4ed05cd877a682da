#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/Configuracoes.h"
#include "update/ContextoAtualizacao.h"

namespace melkora::update {

// What the site may cost the start-up: the base address probe and the fetch of the version's
// file together. A file of a few bytes needs far less; a site that accepts and never answers,
// or a network that drops the packets, costs no more than this.
inline constexpr std::chrono::milliseconds kLimitePedidoVersao{4000};
// Each of the two requests: name lookup, connection and TLS handshake; then bytes that stop.
inline constexpr std::chrono::milliseconds kConexaoPedidoVersao{2000};
inline constexpr std::chrono::milliseconds kSemDadosPedidoVersao{2000};

// The site asked for the ERP version's ".ERP" file on a thread of its own, started as soon as
// the version is known, so that the wait for the site overlaps the database work of the
// start-up. The object owns the thread: going away asks the request to stop and joins it, which
// libcurl honours within about a second.
class PedidoVersaoErp {
public:
    // Starts at once. The site must be configured.
    PedidoVersaoErp(const config::Configuracoes& configuracoes, std::string versao,
                    std::chrono::milliseconds limite = kLimitePedidoVersao);
    ~PedidoVersaoErp();
    PedidoVersaoErp(const PedidoVersaoErp&) = delete;
    PedidoVersaoErp& operator=(const PedidoVersaoErp&) = delete;

    const std::string& versao() const { return versao_; }

    // Waits for the answer until the budget (plus a short margin) has passed since the start,
    // asking `desistir` every 50 ms. The body of a successful fetch; nullopt when the fetch
    // failed, ran out of time or `desistir` said yes. A request still running then is told to
    // stop. Only the first call waits; later ones give nullopt at once.
    std::optional<std::string> resposta(const std::function<bool()>& desistir);
    bool consumido() const { return consumido_; }

private:
    void executar(std::stop_token parada, const config::Configuracoes& configuracoes);

    std::string versao_;
    std::chrono::steady_clock::time_point inicio_;
    std::chrono::milliseconds limite_;
    std::mutex mutex_;
    std::condition_variable pronto_;
    bool terminado_ = false;
    std::optional<std::string> corpo_;
    bool consumido_ = false;
    std::jthread thread_;  // last: it starts once everything above exists
};

// The version check with the answer of a request started earlier: "IGUAL" when the site served
// the file, "DIFERENTE" otherwise (a failure, the budget run out, or `desistir`). The temporary
// file is created in the update folder before the wait, so a missing folder throws as the
// synchronous check does; the body goes through it and it is deleted.
std::string VerificarVersaoErp(const ContextoAtualizacao& contexto, PedidoVersaoErp& pedido,
                               const std::function<bool()>& desistir);

}  // namespace melkora::update
