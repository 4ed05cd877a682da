#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Biblioteca.h"
#include "platform/Http.h"

#include "platform/Registro.h"

namespace melkora::platform::http {

namespace {

// libcurl brings some thirty libraries (TLS, Kerberos, LDAP, ...): it is loaded for each request
// and unloaded after it, so that the program idle in the tray for hours carries none of them.
// The loader counts the loads, so requests on two threads share one copy.
class Curl {
public:
    Curl() : biblioteca_("libcurl.so.4") {
        ligar(global_init, "curl_global_init");
        ligar(global_cleanup, "curl_global_cleanup");
        ligar(easy_init, "curl_easy_init");
        ligar(easy_cleanup, "curl_easy_cleanup");
        ligar(easy_setopt, "curl_easy_setopt");
        ligar(easy_getinfo, "curl_easy_getinfo");
        ligar(easy_perform, "curl_easy_perform");
        ligar(easy_strerror, "curl_easy_strerror");
        ligar(slist_append, "curl_slist_append");
        ligar(slist_free_all, "curl_slist_free_all");
        // Counted by libcurl, and safe on two threads at once since 7.84.
        if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("curl_global_init");
        }
    }
    ~Curl() { global_cleanup(); }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    // For a thread of libcurl's own that outlives the request (see obter).
    void manter() { biblioteca_.manter(); }

    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_global_cleanup) global_cleanup = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;

private:
    template <class F>
    void ligar(F& funcao, const char* nome) {
        biblioteca_.ligar(funcao, nome, "libcurl");
    }

    Biblioteca biblioteca_;
};

struct LiberaCurl {
    const Curl* curl;
    void operator()(CURL* c) const { curl->easy_cleanup(c); }
};
struct LiberaLista {
    const Curl* curl;
    void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};
using Cliente = std::unique_ptr<CURL, LiberaCurl>;
using Lista = std::unique_ptr<curl_slist, LiberaLista>;

bool sucesso(long status) {
    return status >= 200 && status <= 299;
}

struct Transferencia {
    const Curl* curl = nullptr;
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
    t.curl->easy_getinfo(t.cliente, CURLINFO_RESPONSE_CODE, &status);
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

// libcurl says "time-out" for all three limits alike: the whole time ran out, or the connection
// (TLS handshake included) never completed, or else the bytes stopped.
Limite limiteEsgotado(const Curl& curl, CURL* c, const std::string& url, const Opcoes& opcoes,
                      std::chrono::milliseconds decorrido) {
    if (decorrido >= opcoes.tempoTotal) {
        return Limite::Total;
    }
    curl_off_t conexao = 0;
    curl.easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &conexao);
    std::string esquema = url.substr(0, std::min<std::size_t>(url.size(), 8));
    std::transform(esquema.begin(), esquema.end(), esquema.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (esquema == "https://") {
        curl.easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &conexao);
    }
    return conexao == 0 ? Limite::Conexao : Limite::SemDados;
}

// One request on a loaded library; see obter.
bool pedir(Curl& curl, const std::string& url, const Opcoes& opcoes, const Receptor& receptor) {
    Cliente cliente(curl.easy_init(), LiberaCurl{&curl});
    if (!cliente) {
        return false;
    }
    CURL* c = cliente.get();

    Lista cabecalhos(nullptr, LiberaLista{&curl});
    for (const char* linha :
         {"Accept: text/javascript", "Content-Type: application/json", "Content-Encoding: utf-8"}) {
        curl_slist* nova = curl.slist_append(cabecalhos.get(), linha);
        if (nova == nullptr) {
            return false;
        }
        cabecalhos.release();
        cabecalhos.reset(nova);
    }

    Transferencia transferencia{&curl, c, &receptor, opcoes.limiteCorpo, 0};
    const auto definir = [&curl, c](CURLoption opcao, auto valor) {
        return curl.easy_setopt(c, opcao, valor) == CURLE_OK;
    };

    bool ok = definir(CURLOPT_URL, url.c_str()) && definir(CURLOPT_PROTOCOLS_STR, "http,https") &&
              definir(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && definir(CURLOPT_HTTPGET, 1L) &&
              definir(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
              definir(CURLOPT_HTTPHEADER, cabecalhos.get()) &&
              definir(CURLOPT_FOLLOWLOCATION, 0L) && definir(CURLOPT_PROXY, "") &&
              definir(CURLOPT_NOPROXY, "*") && definir(CURLOPT_SSL_VERIFYPEER, 1L) &&
              definir(CURLOPT_SSL_VERIFYHOST, 2L) && definir(CURLOPT_NOSIGNAL, 1L) &&
              definir(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opcoes.tempoConexao.count())) &&
              definir(CURLOPT_LOW_SPEED_LIMIT, 1L) &&
              definir(CURLOPT_LOW_SPEED_TIME, segundosAcima(opcoes.tempoSemDados)) &&
              definir(CURLOPT_TIMEOUT_MS, static_cast<long>(opcoes.tempoTotal.count())) &&
              definir(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(opcoes.limiteCorpo)) &&
              definir(CURLOPT_WRITEFUNCTION, &receber) &&
              definir(CURLOPT_WRITEDATA, &transferencia);
    if (ok && opcoes.parada.stop_possible()) {
        ok = definir(CURLOPT_XFERINFOFUNCTION, &progresso) &&
             definir(CURLOPT_XFERINFODATA, &opcoes.parada) && definir(CURLOPT_NOPROGRESS, 0L);
    }
    if (ok && !opcoes.certificadosCA.empty()) {
        // Only the given authorities, not the system's as well.
        ok = definir(CURLOPT_CAINFO, opcoes.certificadosCA.c_str()) &&
             definir(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    const auto inicio = std::chrono::steady_clock::now();
    const CURLcode resultado = ok ? curl.easy_perform(c) : CURLE_FAILED_INIT;
    long status = 0;
    curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t consulta = 0;
    curl.easy_getinfo(c, CURLINFO_NAMELOOKUP_TIME_T, &consulta);
    // A name lookup cut short by a time-out or a stop goes on in a thread of libcurl's own after
    // the request has ended; the library must outlive it, so it stays loaded for good.
    const bool cortada =
        resultado == CURLE_OPERATION_TIMEDOUT || resultado == CURLE_ABORTED_BY_CALLBACK;
    if (cortada && consulta == 0) {
        curl.manter();
    }
    const auto decorrido = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - inicio);
    const bool recebido = resultado == CURLE_OK && sucesso(status);
    std::string motivo;
    if (resultado == CURLE_OK) {
        motivo = "status " + std::to_string(status);
    } else if (resultado == CURLE_OPERATION_TIMEDOUT) {
        motivo = textoLimite(limiteEsgotado(curl, c, url, opcoes, decorrido), opcoes);
    } else {
        motivo = curl.easy_strerror(resultado);
    }
    registro::registrar(recebido ? registro::Nivel::Info : registro::Nivel::Aviso,
                        "HTTP GET " + url + ": " + motivo + ", " +
                            std::to_string(transferencia.recebidos) + " bytes em " +
                            std::to_string(decorrido.count()) + " ms");
    return recebido;
}

}  // namespace

bool obter(const std::string& url, const Opcoes& opcoes, const Receptor& receptor) {
    std::unique_ptr<Curl> curl;
    try {
        curl = std::make_unique<Curl>();
    } catch (const std::exception& erro) {
        registro::aviso("HTTP GET " + url + ": biblioteca HTTP indisponível: " + erro.what());
        return false;
    }
    return pedir(*curl, url, opcoes, receptor);
}

}  // namespace melkora::platform::http
