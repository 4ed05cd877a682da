#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/Arquivos.h"
#include "platform/Http.h"
#include "platform/Registro.h"
#include "platform/windows/MensagemErro.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::http {

namespace {

using Relogio = std::chrono::steady_clock;

struct FechaInternet {
    void operator()(HINTERNET alca) const { ::WinHttpCloseHandle(alca); }
};
using Internet = std::unique_ptr<void, FechaInternet>;

struct FechaLoja {
    void operator()(HCERTSTORE loja) const { ::CertCloseStore(loja, 0); }
};
using Loja = std::unique_ptr<void, FechaLoja>;

struct LiberaCertificado {
    void operator()(PCCERT_CONTEXT c) const { ::CertFreeCertificateContext(c); }
};
using Certificado = std::unique_ptr<const CERT_CONTEXT, LiberaCertificado>;

struct LiberaCadeia {
    void operator()(PCCERT_CHAIN_CONTEXT c) const { ::CertFreeCertificateChain(c); }
};
using Cadeia = std::unique_ptr<const CERT_CHAIN_CONTEXT, LiberaCadeia>;

bool sucesso(DWORD status) {
    return status >= 200 && status <= 299;
}

DWORD milissegundos(std::chrono::milliseconds duracao) {
    return static_cast<DWORD>(std::clamp<long long>(duracao.count(), 1, 0x7FFFFFFF));
}

// The authorities of a PEM file, as a certificate store; nullptr when none can be read.
Loja lerAutoridades(const std::string& arquivoPem) {
    const auto pem = arquivos::lerArquivo(arquivoPem, std::size_t{16} << 20);
    if (!pem) {
        return nullptr;
    }
    Loja loja(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!loja) {
        return nullptr;
    }
    constexpr std::string_view kFim = "-----END CERTIFICATE-----";
    int lidas = 0;
    for (std::size_t inicio = pem->find("-----BEGIN CERTIFICATE-----");
         inicio != std::string::npos;) {
        const std::size_t fim = pem->find(kFim, inicio);
        if (fim == std::string::npos) {
            break;
        }
        const std::string bloco = pem->substr(inicio, fim + kFim.size() - inicio);
        DWORD tamanho = 0;
        if (::CryptStringToBinaryA(bloco.c_str(), static_cast<DWORD>(bloco.size()),
                                   CRYPT_STRING_BASE64HEADER, nullptr, &tamanho, nullptr,
                                   nullptr)) {
            std::vector<BYTE> der(tamanho);
            if (::CryptStringToBinaryA(bloco.c_str(), static_cast<DWORD>(bloco.size()),
                                       CRYPT_STRING_BASE64HEADER, der.data(), &tamanho, nullptr,
                                       nullptr) &&
                ::CertAddEncodedCertificateToStore(loja.get(), X509_ASN_ENCODING, der.data(),
                                                   tamanho, CERT_STORE_ADD_ALWAYS, nullptr)) {
                ++lidas;
            }
        }
        inicio = pem->find("-----BEGIN CERTIFICATE-----", fim);
    }
    return lidas > 0 ? std::move(loja) : nullptr;
}

// The server's certificate must chain up to one of `autoridades` (and to no other root) and
// name `host`.
bool certificadoAceito(HINTERNET requisicao, HCERTSTORE autoridades, const std::wstring& host) {
    PCCERT_CONTEXT bruto = nullptr;
    DWORD tamanho = sizeof bruto;
    if (!::WinHttpQueryOption(requisicao, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &bruto, &tamanho) ||
        bruto == nullptr) {
        return false;
    }
    const Certificado servidor(bruto);
    // Our authorities and what the server sent along with its certificate.
    Loja extras(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!extras || !::CertAddStoreToCollection(extras.get(), autoridades, 0, 0) ||
        (servidor->hCertStore != nullptr &&
         !::CertAddStoreToCollection(extras.get(), servidor->hCertStore, 0, 0))) {
        return false;
    }
    CERT_CHAIN_PARA parametros{};
    parametros.cbSize = sizeof parametros;
    PCCERT_CHAIN_CONTEXT brutoCadeia = nullptr;
    if (!::CertGetCertificateChain(nullptr, servidor.get(), nullptr, extras.get(), &parametros, 0,
                                   nullptr, &brutoCadeia)) {
        return false;
    }
    const Cadeia cadeia(brutoCadeia);
    // An authority of ours is no root the system trusts; revocation cannot be asked of it.
    const DWORD toleradas = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                            CERT_TRUST_IS_OFFLINE_REVOCATION;
    if (cadeia->cChain == 0 || (cadeia->TrustStatus.dwErrorStatus & ~toleradas) != 0) {
        return false;
    }
    const CERT_SIMPLE_CHAIN* simples = cadeia->rgpChain[0];
    if (simples->cElement == 0) {
        return false;
    }
    PCCERT_CONTEXT raiz = simples->rgpElement[simples->cElement - 1]->pCertContext;
    const Certificado daLoja(::CertFindCertificateInStore(autoridades, X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, raiz, nullptr));
    if (!daLoja) {
        return false;
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    std::wstring nome = host;
    ssl.pwszServerName = nome.data();
    CERT_CHAIN_POLICY_PARA politica{};
    politica.cbSize = sizeof politica;
    politica.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS estado{};
    estado.cbSize = sizeof estado;
    return ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, cadeia.get(), &politica,
                                              &estado) &&
           estado.dwError == 0;
}

// What one request shares with WinHTTP's callbacks, which run on WinHTTP's own threads. The
// request runs in asynchronous mode: only there does closing its handle cancel what is under
// way, so every limit and a stop asked by the caller hold, whatever WinHTTP's own time-outs do.
struct Andamento {
    std::mutex trava;
    std::condition_variable mudou;
    Relogio::time_point inicio = Relogio::now();
    Relogio::time_point ultimoSinal = inicio;
    bool conectado = false;  // the request is on its way: the TLS handshake is behind us
    bool concluido = false;  // the operation asked last has completed...
    bool falhou = false;     // ...or failed
    DWORD erro = 0;          // WinHTTP's error code of the failure
    DWORD bytes = 0;         // what a read brought
    bool fechado = false;    // WinHTTP's last word on the handle: nothing refers to us any more
    // With authorities of our own, the certificate is checked before the request goes out.
    HCERTSTORE autoridades = nullptr;
    std::wstring host;
    bool certificadoRecusado = false;
    // Reads land here; it must live as long as the handle.
    std::vector<char> bloco = std::vector<char>(65536);
};

void CALLBACK aoMudarEstado(HINTERNET alca, DWORD_PTR contexto, DWORD estado, LPVOID informacao,
                            DWORD tamanho) {
    auto* andamento = reinterpret_cast<Andamento*>(contexto);
    if (andamento == nullptr) {
        return;
    }
    bool recusado = false;
    if (estado == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST && andamento->autoridades != nullptr) {
        recusado = !certificadoAceito(alca, andamento->autoridades, andamento->host);
    }
    {
        std::lock_guard t(andamento->trava);
        andamento->ultimoSinal = Relogio::now();
        switch (estado) {
            case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
                andamento->conectado = true;
                andamento->certificadoRecusado = andamento->certificadoRecusado || recusado;
                break;
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
                andamento->concluido = true;
                break;
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                andamento->bytes = informacao != nullptr ? tamanho : 0;
                andamento->concluido = true;
                break;
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                andamento->falhou = true;
                andamento->erro =
                    informacao != nullptr
                        ? static_cast<const WINHTTP_ASYNC_RESULT*>(informacao)->dwError
                        : 0;
                break;
            case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
                andamento->fechado = true;
                break;
            default:
                break;
        }
    }
    andamento->mudou.notify_all();
}

// The request's handle. Closing it cancels what is under way; the callbacks may still come
// until WinHTTP says the handle is gone, so the shared state lives until then.
class Requisicao {
public:
    Requisicao(std::unique_ptr<Andamento> andamento, HINTERNET alca)
        : andamento_(std::move(andamento)), alca_(alca) {}
    ~Requisicao() {
        if (alca_ == nullptr) {
            return;
        }
        const bool comContexto = contextoLigado_;
        ::WinHttpCloseHandle(alca_);
        if (!comContexto) {
            return;
        }
        std::unique_lock t(andamento_->trava);
        if (!andamento_->mudou.wait_for(t, kEsperaFechamento,
                                        [this] { return andamento_->fechado; })) {
            // Wine confirms only once a cancelled call has run into its own time-out, and may
            // call back until then: the state (about 64 KiB) is left to it rather than freed
            // under its feet, and the caller goes on.
            t.unlock();
            (void)andamento_.release();
        }
    }
    Requisicao(const Requisicao&) = delete;
    Requisicao& operator=(const Requisicao&) = delete;

    HINTERNET get() const { return alca_; }
    Andamento& andamento() { return *andamento_; }
    // From here on the callbacks know our state.
    bool ligarContexto() {
        DWORD_PTR contexto = reinterpret_cast<DWORD_PTR>(andamento_.get());
        contextoLigado_ =
            ::WinHttpSetOption(alca_, WINHTTP_OPTION_CONTEXT_VALUE, &contexto, sizeof contexto) &&
            ::WinHttpSetStatusCallback(alca_, aoMudarEstado,
                                       WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS,
                                       0) != WINHTTP_INVALID_STATUS_CALLBACK;
        return contextoLigado_;
    }

private:
    static constexpr std::chrono::milliseconds kEsperaFechamento{1000};

    std::unique_ptr<Andamento> andamento_;
    HINTERNET alca_;
    bool contextoLigado_ = false;
};

// Starts one asynchronous operation and waits until it completes, within the limits: the
// connection, a silence, the whole request, and a stop asked by the caller. False on any
// failure or limit; the caller then gives up (closing the handle cancels the operation).
template <typename Operacao>
bool aguardar(Andamento& andamento, const Opcoes& opcoes, Operacao&& iniciar) {
    {
        std::lock_guard t(andamento.trava);
        andamento.concluido = false;
        andamento.falhou = false;
        andamento.bytes = 0;
    }
    if (!iniciar()) {
        return false;
    }
    std::unique_lock t(andamento.trava);
    const auto fimTotal = andamento.inicio + opcoes.tempoTotal;
    for (;;) {
        // The request's log line says which limit ended it (see MotivoAoSair).
        if (andamento.falhou || andamento.certificadoRecusado || opcoes.parada.stop_requested()) {
            return false;
        }
        if (andamento.concluido) {
            return true;
        }
        const auto limite =
            std::min(fimTotal, andamento.conectado ? andamento.ultimoSinal + opcoes.tempoSemDados
                                                   : andamento.inicio + opcoes.tempoConexao);
        if (Relogio::now() >= limite) {
            return false;
        }
        andamento.mudou.wait_until(t, limite);
    }
}

std::optional<std::uint64_t> numeroCabecalho(HINTERNET requisicao, DWORD cabecalho) {
    wchar_t texto[32] = {};
    DWORD tamanho = sizeof texto;
    if (!::WinHttpQueryHeaders(requisicao, cabecalho, WINHTTP_HEADER_NAME_BY_INDEX, texto, &tamanho,
                               WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    std::uint64_t valor = 0;
    const wchar_t* p = texto;
    while (*p == L' ') {
        ++p;
    }
    if (*p < L'0' || *p > L'9') {
        return std::nullopt;
    }
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        if (valor > (UINT64_MAX - 9) / 10) {
            return std::nullopt;
        }
        valor = valor * 10 + static_cast<std::uint64_t>(*p - L'0');
    }
    return valor;
}

bool textoCabecalhoContem(HINTERNET requisicao, DWORD cabecalho, std::wstring_view procurado) {
    wchar_t texto[256] = {};
    DWORD tamanho = sizeof texto;
    if (!::WinHttpQueryHeaders(requisicao, cabecalho, WINHTTP_HEADER_NAME_BY_INDEX, texto, &tamanho,
                               WINHTTP_NO_HEADER_INDEX)) {
        return false;
    }
    std::wstring valor(texto);
    for (wchar_t& c : valor) {
        c = static_cast<wchar_t>(::towlower(c));
    }
    return valor.find(procurado) != std::wstring::npos;
}

HINTERNET abrirSessao() {
    // The system's proxy settings, as the users' IT sets them up (Windows 8.1 and later);
    // older systems know WinHTTP's own setting only.
    HINTERNET sessao =
        ::WinHttpOpen(L"melkoraAssistente", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (sessao == nullptr) {
        sessao = ::WinHttpOpen(L"melkoraAssistente", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    }
    return sessao;
}

// One log line per request, however it ends, as on Linux: the status or why there was none,
// the bytes received and the time taken.
struct LinhaRegistro {
    explicit LinhaRegistro(std::string endereco) : url(std::move(endereco)) {}

    std::string url;
    Relogio::time_point inicio = Relogio::now();
    DWORD status = 0;
    std::uint64_t recebidos = 0;
    std::string motivo;  // why it failed, where a step knows it
    bool recebido = false;

    ~LinhaRegistro() {
        std::string resultado = motivo;
        if (resultado.empty()) {
            resultado = status != 0 ? "status " + std::to_string(status) : "pedido não enviado";
        }
        registro::registrar(recebido ? registro::Nivel::Info : registro::Nivel::Aviso,
                            "HTTP GET " + url + ": " + resultado + ", " +
                                std::to_string(recebidos) + " bytes em " +
                                registro::milissegundosDesde(inicio));
    }
};

// Why a request ended that got no status, or no whole body, read from its state before the
// state goes.
struct MotivoAoSair {
    LinhaRegistro& linha;
    Andamento& andamento;
    const Opcoes& opcoes;

    ~MotivoAoSair() {
        if (!linha.motivo.empty() || linha.recebido ||
            (linha.status != 0 && !sucesso(linha.status))) {
            return;
        }
        std::lock_guard t(andamento.trava);
        const auto agora = Relogio::now();
        // WinHTTP's own time-outs are set to our limits: they say which limit ended it. Wine
        // passes the socket's own time-out on (WSAETIMEDOUT) where Windows says WinHTTP's.
        constexpr DWORD kTempoSoquete = 10060;
        const bool tempo =
            andamento.erro == ERROR_WINHTTP_TIMEOUT || andamento.erro == kTempoSoquete;
        std::string motivo;
        if (andamento.certificadoRecusado) {
            motivo = "certificado do site recusado";
        } else if (andamento.falhou && !tempo) {
            motivo = windows::mensagemErro(andamento.erro);
        } else if (opcoes.parada.stop_requested()) {
            motivo = "interrompido";
        } else if (agora - andamento.inicio >= opcoes.tempoTotal) {
            motivo = textoLimite(Limite::Total, opcoes);
        } else if (!andamento.conectado) {
            motivo = textoLimite(Limite::Conexao, opcoes);
        } else if (tempo || agora - andamento.ultimoSinal >= opcoes.tempoSemDados) {
            motivo = textoLimite(Limite::SemDados, opcoes);
        } else {
            motivo = "corpo recusado";
        }
        linha.motivo =
            linha.status != 0 ? "status " + std::to_string(linha.status) + ", " + motivo : motivo;
    }
};

}  // namespace

bool obter(const std::string& url, const Opcoes& opcoes, const Receptor& receptor) {
    LinhaRegistro linha(url);
    const std::wstring endereco = windows::largo(url);
    URL_COMPONENTS partes{};
    partes.dwStructSize = sizeof partes;
    partes.dwHostNameLength = static_cast<DWORD>(-1);
    partes.dwUrlPathLength = static_cast<DWORD>(-1);
    partes.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(endereco.c_str(), static_cast<DWORD>(endereco.size()), 0, &partes) ||
        (partes.nScheme != INTERNET_SCHEME_HTTP && partes.nScheme != INTERNET_SCHEME_HTTPS) ||
        partes.dwHostNameLength == 0) {
        linha.motivo = "endereço inválido";
        return false;
    }
    const bool seguro = partes.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(partes.lpszHostName, partes.dwHostNameLength);
    std::wstring caminho(partes.lpszUrlPath, partes.dwUrlPathLength);
    caminho.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
    if (caminho.empty()) {
        caminho = L"/";
    }

    Loja autoridades;
    if (seguro && !opcoes.certificadosCA.empty()) {
        autoridades = lerAutoridades(opcoes.certificadosCA);
        if (!autoridades) {
            linha.motivo = "certificados CA ilegíveis: " + opcoes.certificadosCA;
            return false;  // authorities that cannot be read trust no one
        }
    }

    const Internet sessao(abrirSessao());
    if (!sessao) {
        return false;
    }
    const int conexao = static_cast<int>(milissegundos(opcoes.tempoConexao));
    const int silencio = static_cast<int>(milissegundos(opcoes.tempoSemDados));
    ::WinHttpSetTimeouts(sessao.get(), conexao, conexao, silencio, silencio);
    const Internet servidor(::WinHttpConnect(sessao.get(), host.c_str(), partes.nPort, 0));
    if (!servidor) {
        return false;
    }

    if (opcoes.parada.stop_requested()) {
        return false;
    }
    auto novo = std::make_unique<Andamento>();
    novo->autoridades = autoridades.get();
    novo->host = host;
    Requisicao requisicao(
        std::move(novo),
        ::WinHttpOpenRequest(servidor.get(), L"GET", caminho.c_str(), nullptr, WINHTTP_NO_REFERER,
                             WINHTTP_DEFAULT_ACCEPT_TYPES, seguro ? WINHTTP_FLAG_SECURE : 0));
    HINTERNET r = requisicao.get();
    if (r == nullptr) {
        return false;
    }
    Andamento& andamento = requisicao.andamento();
    const MotivoAoSair motivoAoSair{linha, andamento, opcoes};
    DWORD politica = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    DWORD desligados = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS |
                       WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE;
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    // The wait for the response's headers has a time-out of its own (90 s unless set).
    DWORD esperaResposta = milissegundos(opcoes.tempoSemDados);
    bool ok =
        ::WinHttpSetOption(r, WINHTTP_OPTION_REDIRECT_POLICY, &politica, sizeof politica) &&
        ::WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &desligados, sizeof desligados) &&
        ::WinHttpSetOption(r, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon) &&
        ::WinHttpSetOption(r, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &esperaResposta,
                           sizeof esperaResposta);
    if (ok && autoridades) {
        // The chain is checked against our authorities when the request is about to go out (the
        // request is cancelled then; the answer is refused in any case); WinHTTP still checks
        // the name and the dates first.
        DWORD seguranca = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        ok = ::WinHttpSetOption(r, WINHTTP_OPTION_SECURITY_FLAGS, &seguranca, sizeof seguranca);
    }
    if (!ok || !requisicao.ligarContexto()) {
        return false;
    }
    // Wakes the wait when the caller asks to stop.
    const std::stop_callback aoParar(opcoes.parada, [&andamento] {
        std::lock_guard t(andamento.trava);
        andamento.mudou.notify_all();
    });

    const wchar_t* const kCabecalhos =
        L"Accept: text/javascript\r\nContent-Type: application/json\r\n"
        L"Content-Encoding: utf-8\r\n";
    if (!aguardar(andamento, opcoes,
                  [r, kCabecalhos] {
                      return ::WinHttpSendRequest(r, kCabecalhos, static_cast<DWORD>(-1L),
                                                  WINHTTP_NO_REQUEST_DATA, 0, 0, 0) != FALSE;
                  }) ||
        !aguardar(andamento, opcoes,
                  [r] { return ::WinHttpReceiveResponse(r, nullptr) != FALSE; })) {
        return false;
    }
    DWORD status = 0;
    DWORD tamanho = sizeof status;
    if (!::WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &tamanho,
                               WINHTTP_NO_HEADER_INDEX) ||
        !sucesso(status)) {
        linha.status = status;
        return false;
    }
    linha.status = status;
    // WinHTTP takes a body that ends before its announced length as complete: the length is
    // checked here (a chunked body carries its own ends).
    std::optional<std::uint64_t> anunciado;
    if (!textoCabecalhoContem(r, WINHTTP_QUERY_TRANSFER_ENCODING, L"chunked")) {
        anunciado = numeroCabecalho(r, WINHTTP_QUERY_CONTENT_LENGTH);
    }
    if (anunciado && *anunciado > opcoes.limiteCorpo) {
        linha.motivo = "corpo maior que o limite";
        return false;
    }

    std::uint64_t& recebidos = linha.recebidos;
    std::vector<char>& bloco = andamento.bloco;
    for (;;) {
        if (!aguardar(andamento, opcoes, [r, &bloco] {
                return ::WinHttpReadData(r, bloco.data(), static_cast<DWORD>(bloco.size()),
                                         nullptr) != FALSE;
            })) {
            return false;
        }
        const DWORD lidos = andamento.bytes;
        if (lidos == 0) {
            break;
        }
        if (lidos > opcoes.limiteCorpo - recebidos) {
            return false;
        }
        recebidos += lidos;
        try {
            if (!receptor(std::string_view(bloco.data(), lidos))) {
                return false;
            }
        } catch (...) {
            return false;
        }
    }
    linha.recebido = !anunciado || *anunciado == recebidos;
    if (!linha.recebido) {
        linha.motivo = "corpo incompleto";
    }
    return linha.recebido;
}

}  // namespace melkora::platform::http
