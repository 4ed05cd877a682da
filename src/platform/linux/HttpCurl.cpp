#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/Http.h"

#include "platform/Registro.h"

namespace melkora::platform::http {

namespace {

struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Cliente = std::unique_ptr<CURL, LiberaCurl>;
using Lista = std::unique_ptr<curl_slist, LiberaLista>;

// libcurl's process-wide set-up, done once before the first client.
void iniciarBiblioteca() {
    static const CURLcode iniciada = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)iniciada;
}

bool sucesso(long status) {
    return status >= 200 && status <= 299;
}

struct Transferencia {
    CURL* cliente = nullptr;
    const Receptor* receptor = nullptr;
    std::uint64_t limite = 0;
    std::uint64_t recebidos = 0;
};

// Only the body of a 2xx response is handed on; anything else, or a body over the limit,
// aborts the transfer (returning less than was given is libcurl's abort signal). libcurl's
// own size limit is not enough: it is ignored when the server sends no length.
std::size_t receber(char* dados, std::size_t tamanho, std::size_t quantidade, void* contexto) {
    auto& t = *static_cast<Transferencia*>(contexto);
    const std::size_t n = tamanho * quantidade;
    long status = 0;
    curl_easy_getinfo(t.cliente, CURLINFO_RESPONSE_CODE, &status);
    if (!sucesso(status) || n > t.limite - t.recebidos) {
        return 0;
    }
    t.recebidos += n;
    try {
        return (*t.receptor)(std::string_view(dados, n)) ? n : 0;
    } catch (...) {
        return 0;
    }
}

// libcurl calls it about once a second while idle, more often while bytes move.
int progresso(void* contexto, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(contexto)->stop_requested() ? 1 : 0;
}

long segundosAcima(std::chrono::milliseconds duracao) {
    return std::max<long>(1, static_cast<long>((duracao.count() + 999) / 1000));
}

}  // namespace

bool obter(const std::string& url, const Opcoes& opcoes, const Receptor& receptor) {
    iniciarBiblioteca();
    Cliente cliente(curl_easy_init());
    if (!cliente) {
        return false;
    }
    CURL* c = cliente.get();

    Lista cabecalhos;
    for (const char* linha :
         {"Accept: text/javascript", "Content-Type: application/json", "Content-Encoding: utf-8"}) {
        curl_slist* nova = curl_slist_append(cabecalhos.get(), linha);
        if (nova == nullptr) {
            return false;
        }
        cabecalhos.release();
        cabecalhos.reset(nova);
    }

    Transferencia transferencia{c, &receptor, opcoes.limiteCorpo, 0};

    bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOPROXY, "*") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                               static_cast<long>(opcoes.tempoConexao.count())) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, segundosAcima(opcoes.tempoSemDados)) ==
                  CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                               static_cast<long>(opcoes.tempoTotal.count())) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(opcoes.limiteCorpo)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &receber) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &transferencia) == CURLE_OK;
    if (ok && opcoes.parada.stop_possible()) {
        ok = curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &progresso) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_XFERINFODATA, &opcoes.parada) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    }
    if (ok && !opcoes.certificadosCA.empty()) {
        // Only the given authorities, not the system's as well.
        ok = curl_easy_setopt(c, CURLOPT_CAINFO, opcoes.certificadosCA.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    const auto inicio = std::chrono::steady_clock::now();
    const CURLcode resultado = ok ? curl_easy_perform(c) : CURLE_FAILED_INIT;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - inicio)
                        .count();
    const bool recebido = resultado == CURLE_OK && sucesso(status);
    registro::registrar(recebido ? registro::Nivel::Info : registro::Nivel::Aviso,
                        "HTTP GET " + url + ": " +
                            (resultado == CURLE_OK ? "status " + std::to_string(status)
                                                   : std::string(curl_easy_strerror(resultado))) +
                            ", " + std::to_string(transferencia.recebidos) + " bytes em " +
                            std::to_string(ms) + " ms");
    return recebido;
}

}  // namespace melkora::platform::http
