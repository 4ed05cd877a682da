#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "config/Configuracoes.h"
#include "platform/Http.h"
#include "update/ContextoAtualizacao.h"

namespace melkora::update {

// What the site may cost the start-up once the version is known: the base address probe and
// the fetch of the version's file together. A file of a few bytes needs far less; a site that
// accepts and never answers, or a network that drops the packets, costs no more than this.
inline constexpr std::chrono::milliseconds kLimitePedidoVersao{4000};
// Each request: name lookup, connection and TLS handshake; then bytes that stop.
inline constexpr std::chrono::milliseconds kConexaoPedidoVersao{2000};
inline constexpr std::chrono::milliseconds kSemDadosPedidoVersao{2000};

// The site asked for the ERP version's ".ERP" file in the background, so that the wait for the
// site overlaps the database work of the start-up. The https probe of the site's root page
// starts with the object, before the version is known; the version's file is asked for once
// `pedir` gives the version: over https when the probe answered, else over http. While the
// probe has not answered yet, the http fetch runs beside it, so that a silent site costs one
// wait instead of two; its answer counts only when the probe fails, and it is stopped once the
// probe answers. The result is the one of the synchronous check's order.
// The object owns its threads: going away asks them to stop and joins them, which libcurl
// honours within about a second.
class PedidoVersaoErp {
public:
    // Starts the probe at once. The site must be configured.
    explicit PedidoVersaoErp(const config::Configuracoes& configuracoes,
                             std::chrono::milliseconds limite = kLimitePedidoVersao);
    // Probe and version at once.
    PedidoVersaoErp(const config::Configuracoes& configuracoes, std::string versao,
                    std::chrono::milliseconds limite = kLimitePedidoVersao);
    ~PedidoVersaoErp();
    PedidoVersaoErp(const PedidoVersaoErp&) = delete;
    PedidoVersaoErp& operator=(const PedidoVersaoErp&) = delete;

    // The version is known: its file is asked for now, within the budget counted from here.
    // Only the first call counts.
    void pedir(std::string versao);
    bool pedido() const;
    std::string versao() const;

    // Waits for the answer until the budget (plus a short margin) has passed since `pedir`,
    // asking `desistir` every 50 ms. The body of a successful fetch of the chosen address;
    // nullopt when that fetch failed, ran out of time, `desistir` said yes or the version was
    // never given. Whatever still runs is then told to stop. Only the first call waits; later
    // ones give nullopt at once.
    std::optional<std::string> resposta(const std::function<bool()>& desistir);
    bool consumido() const { return consumido_; }

    // Tells whatever still runs to stop, without waiting for it (the answer is not needed).
    void parar();

private:
    enum class Estado { Pendente, Respondeu, Falhou };

    void sondarHttps(std::stop_token parada);
    void buscarHttp(std::stop_token parada);
    // The body of a successful GET within the time left until `fim`; nullopt otherwise.
    std::optional<std::string> buscar(const std::string& url, std::stop_token parada,
                                      std::chrono::steady_clock::time_point fim) const;
    bool decidido() const;  // under the lock

    config::Configuracoes configuracoes_;
    std::chrono::milliseconds limite_;
    std::chrono::steady_clock::time_point inicio_;
    std::chrono::steady_clock::time_point fim_;  // set by pedir
    mutable std::mutex mutex_;
    std::condition_variable_any mudou_;
    std::optional<std::string> versao_;
    Estado sondagem_ = Estado::Pendente;
    std::optional<std::optional<std::string>> respostaHttps_;
    std::optional<std::optional<std::string>> respostaHttp_;
    bool consumido_ = false;
    bool parado_ = false;
    // Last: they start once everything above exists. Both are started and stopped under the
    // lock; the destructor stops both and joins the probe's first, since it may stop the other.
    std::jthread http_;
    std::jthread https_;
};

// The version check with the answer of a request started earlier: "IGUAL" when the site served
// the file, "DIFERENTE" otherwise (a failure, the budget run out, or `desistir`). The temporary
// file is created in the update folder before the wait, so a missing folder throws as the
// synchronous check does; the body goes through it and it is deleted.
std::string VerificarVersaoErp(const ContextoAtualizacao& contexto, PedidoVersaoErp& pedido,
                               const std::function<bool()>& desistir);

}  // namespace melkora::update
