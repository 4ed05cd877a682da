/*
 * Asks the site for the version's file on two background threads and hands the outcome to a
 * waiting caller. sondarHttps probes first and, once the version is in, fetches over https;
 * buscarHttp fetches the same file over http. Both store their outcome under mutex_ and signal
 * mudou_, where resposta waits until decidido can choose. The lock is released during the network
 * calls, so the other thread and the caller can go on meanwhile.
 */
#include "update/PedidoVersao.h"

#include <algorithm>
#include <utility>

#include "platform/Arquivos.h"
#include "platform/Registro.h"
#include "update/AutoAtualizacao.h"
#include "update/Site.h"

namespace melkora::update {

namespace {

using namespace std::chrono_literals;

// The threads end by themselves within the budget; the margin covers libcurl's checks, which
// are about a second apart.
constexpr auto kMargemEspera = 1000ms;
constexpr auto kIntervaloDesistir = 50ms;

}  // namespace

PedidoVersaoErp::PedidoVersaoErp(const config::Configuracoes& configuracoes,
                                 std::chrono::milliseconds limite)
    : configuracoes_(configuracoes), limite_(limite), inicio_(std::chrono::steady_clock::now()) {
    std::lock_guard trava(mutex_);
    https_ = std::jthread([this](std::stop_token parada) { sondarHttps(std::move(parada)); });
}

// The delegated constructor has finished by the time pedir runs, so if pedir throws, the
// destructor still stops and joins the probe.
PedidoVersaoErp::PedidoVersaoErp(const config::Configuracoes& configuracoes, std::string versao,
                                 std::chrono::milliseconds limite)
    : PedidoVersaoErp(configuracoes, limite) {
    pedir(std::move(versao));
}

PedidoVersaoErp::~PedidoVersaoErp() {
    parar();
    // The probe's thread may still stop the other one: it goes first.
    if (https_.joinable()) {
        // Joined without holding mutex_: the threads need it to store their outcome and could not
        // end otherwise.
        https_.join();
    }
    if (http_.joinable()) {
        http_.join();
    }
}

void PedidoVersaoErp::pedir(std::string versao) {
    std::lock_guard trava(mutex_);
    // After parar no new thread may start, since the stop request has already been made and would
    // not reach it.
    if (versao_ || parado_) {
        return;
    }
    versao_ = std::move(versao);
    fim_ = std::chrono::steady_clock::now() + limite_;
    // Once https has answered, http's answer could not count.
    if (sondagem_ != Estado::Respondeu) {
        http_ = std::jthread([this](std::stop_token parada) { buscarHttp(std::move(parada)); });
    }
    // Wakes sondarHttps, which may have its probe answered and be waiting for the version.
    mudou_.notify_all();
}

bool PedidoVersaoErp::pedido() const {
    std::lock_guard trava(mutex_);
    return versao_.has_value();
}

std::string PedidoVersaoErp::versao() const {
    std::lock_guard trava(mutex_);
    return versao_.value_or("");
}

void PedidoVersaoErp::parar() {
    std::lock_guard trava(mutex_);
    parado_ = true;
    // Either handle may hold no thread, as http_ does before pedir; the request then does nothing.
    https_.request_stop();
    http_.request_stop();
}

std::optional<std::string> PedidoVersaoErp::buscar(
    const std::string& url, std::stop_token parada,
    std::chrono::steady_clock::time_point fim) const {
    // The cast cuts fractions, so 0.6 ms left becomes 0 and no request is made.
    const auto restante = std::chrono::duration_cast<std::chrono::milliseconds>(
        fim - std::chrono::steady_clock::now());
    if (restante <= 0ms || parada.stop_requested()) {
        return std::nullopt;
    }
    auto opcoes = update::OpcoesHttp(configuracoes_);
    // The connection limit never exceeds the time left: with 3500 ms left it is 2000 ms, with 1500
    // ms left it is 1500 ms.
    opcoes.tempoConexao = std::min(kConexaoPedidoVersao, restante);
    opcoes.tempoSemDados = kSemDadosPedidoVersao;
    opcoes.tempoTotal = restante;
    opcoes.parada = std::move(parada);
    std::string recebido;
    if (!platform::http::obter(url, opcoes, [&recebido](std::string_view pedaco) {
            recebido.append(pedaco);
            return true;
        })) {
        return std::nullopt;
    }
    return recebido;
}

void PedidoVersaoErp::sondarHttps(std::stop_token parada) {
    const std::string endereco = "https://" + configuracoes_.hostSite;
    // The root page as ObterEnderecoSite asks it; its body is not kept. Before the version is
    // known the budget counts from the start, which is never later than the version's.
    const bool respondeu = buscar(endereco, parada, inicio_ + limite_).has_value();
    std::unique_lock trava(mutex_);
    if (!respondeu) {
        sondagem_ = Estado::Falhou;
        mudou_.notify_all();
        return;
    }
    sondagem_ = Estado::Respondeu;
    http_.request_stop();  // its answer no longer counts
    mudou_.notify_all();
    if (!mudou_.wait(trava, parada, [this] { return versao_.has_value(); })) {
        return;  // stopped before the version came
    }
    // The address and the deadline are copied while the lock is held, because the fetch runs
    // without it.
    const std::string url = UrlVersaoErp(endereco, *versao_);
    const auto fim = fim_;
    trava.unlock();
    auto corpo = buscar(url, parada, fim);
    trava.lock();
    // Set even when the fetch failed: the outer optional then holds an empty inner one, which
    // tells "finished without a file" from "still running".
    respostaHttps_ = std::move(corpo);
    mudou_.notify_all();
}

void PedidoVersaoErp::buscarHttp(std::stop_token parada) {
    std::unique_lock trava(mutex_);
    const std::string url = UrlVersaoErp("http://" + configuracoes_.hostSite, *versao_);
    const auto fim = fim_;
    trava.unlock();
    auto corpo = buscar(url, parada, fim);
    trava.lock();
    respostaHttp_ = std::move(corpo);
    mudou_.notify_all();
}

// An http answer that arrives while the probe is pending decides nothing yet; it counts once the
// probe has failed. If the probe answers instead, the wait goes on for the https outcome, even
// when that turns out to be a failure.
bool PedidoVersaoErp::decidido() const {
    return (sondagem_ == Estado::Respondeu && respostaHttps_) ||
           (sondagem_ == Estado::Falhou && respostaHttp_);
}

std::optional<std::string> PedidoVersaoErp::resposta(const std::function<bool()>& desistir) {
    // This flag is read and written outside mutex_, so resposta and consumido belong on one
    // thread.
    if (consumido_) {
        return std::nullopt;
    }
    consumido_ = true;
    std::unique_lock trava(mutex_);
    if (!versao_) {
        // parar takes the same mutex, which cannot be locked twice by one thread.
        trava.unlock();
        parar();
        return std::nullopt;
    }
    // With the default limit this is 4000 + 1000 = 5000 ms after pedir.
    const auto prazo = fim_ + kMargemEspera;
    while (!decidido()) {
        // The callback runs unlocked, so a slow one does not hold up the threads storing their
        // outcome.
        trava.unlock();
        const bool desistiu = desistir();
        if (desistiu || std::chrono::steady_clock::now() >= prazo) {
            parar();
            if (!desistiu) {
                platform::registro::aviso("versão do ERP: o site não respondeu a tempo");
            }
            return std::nullopt;
        }
        trava.lock();
        // A signal ends this wait early; otherwise it lasts at most 50 ms, or less near the
        // deadline, before desistir is asked again.
        mudou_.wait_until(trava,
                          std::min(prazo, std::chrono::steady_clock::now() + kIntervaloDesistir));
    }
    const bool https = sondagem_ == Estado::Respondeu;
    // decidido guarantees that the chosen outer optional is set, so it can be dereferenced; the
    // inner one may still be empty.
    std::optional<std::string> corpo = std::move(https ? *respostaHttps_ : *respostaHttp_);
    trava.unlock();
    parar();
    platform::registro::info(std::string("versão do ERP: resposta de ") +
                             (https ? "https" : "http") +
                             (corpo ? ", arquivo recebido" : ", arquivo não recebido"));
    return corpo;
}

std::string VerificarVersaoErp(const ContextoAtualizacao& contexto, PedidoVersaoErp& pedido,
                               const std::function<bool()>& desistir) {
    platform::arquivos::ArquivoNovo arquivo(contexto.sPastaAtualizacao, "versao.tmp");
    const std::optional<std::string> corpo = pedido.resposta(desistir);
    // Only the fetch's success counts; the file goes with the result.
    const bool baixado = corpo.has_value() && arquivo.escrever(*corpo) && arquivo.fechar();
    // A received file of zero bytes is not a failure in itself, since has_value looks at the fetch
    // and not at the length. A failed write or close gives "DIFERENTE" even though the site
    // answered.
    return baixado ? "IGUAL" : "DIFERENTE";
}

}  // namespace melkora::update
