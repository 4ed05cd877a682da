#include "update/PedidoVersao.h"

#include <algorithm>
#include <utility>

#include "platform/Arquivos.h"
#include "platform/Http.h"
#include "platform/Registro.h"
#include "update/AutoAtualizacao.h"
#include "update/Site.h"

namespace melkora::update {

namespace {

using namespace std::chrono_literals;

// The thread ends by itself within its budget; the margin covers libcurl's checks, which are
// about a second apart.
constexpr auto kMargemEspera = 1000ms;
constexpr auto kIntervaloDesistir = 50ms;

}  // namespace

PedidoVersaoErp::PedidoVersaoErp(const config::Configuracoes& configuracoes, std::string versao,
                                 std::chrono::milliseconds limite)
    : versao_(std::move(versao)),
      inicio_(std::chrono::steady_clock::now()),
      limite_(limite),
      thread_([this, configuracoes](std::stop_token parada) {
          executar(std::move(parada), configuracoes);
      }) {}

PedidoVersaoErp::~PedidoVersaoErp() = default;  // the jthread asks the stop and joins

void PedidoVersaoErp::executar(std::stop_token parada, const config::Configuracoes& configuracoes) {
    const auto fim = inicio_ + limite_;
    auto opcoes = [&]() -> std::optional<platform::http::Opcoes> {
        const auto restante = std::chrono::duration_cast<std::chrono::milliseconds>(
            fim - std::chrono::steady_clock::now());
        if (restante <= 0ms || parada.stop_requested()) {
            return std::nullopt;
        }
        auto o = update::OpcoesHttp(configuracoes);
        o.tempoConexao = std::min(kConexaoPedidoVersao, restante);
        o.tempoSemDados = kSemDadosPedidoVersao;
        o.tempoTotal = restante;
        o.parada = parada;
        return o;
    };
    auto descartar = [](std::string_view) { return true; };

    std::optional<std::string> corpo;
    // The base address as the synchronous check chooses it: https when it answers.
    std::string endereco = "http://" + configuracoes.hostSite;
    if (auto o = opcoes()) {
        if (platform::http::obter("https://" + configuracoes.hostSite, *o, descartar)) {
            endereco = "https://" + configuracoes.hostSite;
        }
    }
    if (auto o = opcoes()) {
        std::string recebido;
        if (platform::http::obter(UrlVersaoErp(endereco, versao_), *o,
                                  [&recebido](std::string_view pedaco) {
                                      recebido.append(pedaco);
                                      return true;
                                  })) {
            corpo = std::move(recebido);
        }
    }
    {
        std::lock_guard trava(mutex_);
        corpo_ = std::move(corpo);
        terminado_ = true;
    }
    pronto_.notify_all();
}

std::optional<std::string> PedidoVersaoErp::resposta(const std::function<bool()>& desistir) {
    if (consumido_) {
        return std::nullopt;
    }
    consumido_ = true;
    const auto prazo = inicio_ + limite_ + kMargemEspera;
    std::unique_lock trava(mutex_);
    while (!terminado_) {
        const bool desistiu = desistir();
        if (desistiu || std::chrono::steady_clock::now() >= prazo) {
            trava.unlock();
            thread_.request_stop();
            if (!desistiu) {
                platform::registro::aviso("versão do ERP: o site não respondeu a tempo");
            }
            return std::nullopt;
        }
        pronto_.wait_until(trava,
                           std::min(prazo, std::chrono::steady_clock::now() + kIntervaloDesistir));
    }
    return std::move(corpo_);
}

std::string VerificarVersaoErp(const ContextoAtualizacao& contexto, PedidoVersaoErp& pedido,
                               const std::function<bool()>& desistir) {
    platform::arquivos::ArquivoNovo arquivo(contexto.sPastaAtualizacao, "versao.tmp");
    const std::optional<std::string> corpo = pedido.resposta(desistir);
    // Only the fetch's success counts; the file goes with the result.
    const bool baixado = corpo.has_value() && arquivo.escrever(*corpo) && arquivo.fechar();
    return baixado ? "IGUAL" : "DIFERENTE";
}

}  // namespace melkora::update
