#include "platform/Http.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registro.h"
#include "platform/Variaveis.h"
#include "support/PastaTemporaria.h"

namespace melkora::platform::http {
namespace {

using namespace std::chrono_literals;

// The loopback servers run on Linux (tests/support/linux/ServidorTestesWindows.cpp); the test
// script puts their addresses and the test authority's file into the environment.
std::string Ambiente(const char* nome) {
    const auto valor = variaveis::ler(nome);
    if (!valor || valor->empty()) {
        throw std::runtime_error(std::string(nome) +
                                 " não definida: rode os testes por scripts/testar-windows.sh");
    }
    return *valor;
}

struct Resultado {
    bool ok = false;
    std::string corpo;
    int pedacos = 0;
};

Resultado Obter(const std::string& url, const Opcoes& opcoes) {
    Resultado r;
    r.ok = obter(url, opcoes, [&](std::string_view pedaco) {
        r.corpo.append(pedaco);
        ++r.pedacos;
        return true;
    });
    return r;
}

// A port on 127.0.0.1 that nothing listens on.
std::string HostFechado() {
    WSADATA dados{};
    ::WSAStartup(MAKEWORD(2, 2), &dados);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int tamanho = sizeof endereco;
    ::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    ::closesocket(s);
    ::WSACleanup();
    return "127.0.0.1:" + std::to_string(ntohs(endereco.sin_port));
}

// The same server by the name its certificate bears: Wine's certificate check takes no IP
// address from a certificate, as Windows does.
std::string PorNome(const std::string& host) {
    return "localhost" + host.substr(host.rfind(':'));
}

class HttpWindows : public testing::Test {
protected:
    HttpWindows() : host(Ambiente("MELKORA_TESTE_HOST")), hostSeguro(PorNome(host)) {
        opcoes.certificadosCA = Ambiente("MELKORA_TESTE_CA");
        opcoes.tempoConexao = 2s;
        opcoes.tempoSemDados = 1s;
        opcoes.tempoTotal = 5s;
    }
    std::string https(const std::string& caminho) const {
        return "https://" + hostSeguro + caminho;
    }
    std::string http(const std::string& caminho) const { return "http://" + host + caminho; }

    std::string host;
    std::string hostSeguro;
    Opcoes opcoes;
};

TEST_F(HttpWindows, GetSendsTheFixedRequestOverHttpsAndHttpAlike) {
    for (const bool seguro : {true, false}) {
        SCOPED_TRACE(seguro ? "https" : "http");
        const Resultado r = Obter(seguro ? https("/eco?x=1") : http("/eco?x=1"), opcoes);
        ASSERT_TRUE(r.ok);
        const std::string& pedido = r.corpo;
        EXPECT_TRUE(pedido.starts_with("GET /eco?x=1 HTTP/1.1\n")) << pedido;
        const std::string linhas[] = {
            "Accept: text/javascript\n", "Content-Type: application/json\n",
            "Content-Encoding: utf-8\n", "Host: " + (seguro ? hostSeguro : host) + "\n"};
        for (const std::string& linha : linhas) {
            EXPECT_NE(pedido.find(linha), std::string::npos) << linha << pedido;
        }
        for (const char* ausente : {"Content-Length", "Content-Range", "Authorization",
                                    "Proxy-Authorization", "Accept-Encoding", "Expect", "Cookie"}) {
            EXPECT_EQ(pedido.find(std::string("\n") + ausente + ":"), std::string::npos)
                << ausente << pedido;
        }
        EXPECT_EQ(Obter(seguro ? https("/ok") : http("/ok"), opcoes).corpo, "corpo do arquivo");
    }
}

TEST_F(HttpWindows, BodiesArriveWholeAndEmptyOnesCount) {
    const Resultado binario = Obter(https("/binario"), opcoes);
    EXPECT_TRUE(binario.ok);
    ASSERT_EQ(binario.corpo.size(), 300000u);
    for (std::size_t i = 0; i < binario.corpo.size(); i += 997) {
        ASSERT_EQ(binario.corpo[i], static_cast<char>(i * 7 % 256)) << i;
    }
    EXPECT_TRUE(Obter(https("/vazio"), opcoes).ok);
    EXPECT_TRUE(Obter(http("/204"), opcoes).ok);
}

TEST_F(HttpWindows, EveryFailureGivesFalseAndPassesNoBodyOn) {
    Opcoes semCA = opcoes;
    semCA.certificadosCA.clear();
    Opcoes pequeno = opcoes;
    pequeno.limiteCorpo = 4096;
    Opcoes caInexistente = opcoes;
    caInexistente.certificadosCA = opcoes.certificadosCA + ".falta";
    const std::string outroNome = Ambiente("MELKORA_TESTE_HOST_OUTRO_NOME");
    const std::string proprio = Ambiente("MELKORA_TESTE_HOST_PROPRIO");
    const std::string semTls = Ambiente("MELKORA_TESTE_HOST_SEM_TLS");

    struct Caso {
        std::string nome;
        std::string url;
        Opcoes opcoes;
        bool podeTerPedacos = false;
    };
    std::vector<Caso> casos = {
        {"404", https("/404"), opcoes},
        {"500", https("/500"), opcoes},
        {"body cut short", https("/cortado"), opcoes, true},
        {"body cut short over http", http("/cortado"), opcoes, true},
        {"never answers", http("/mudo"), opcoes},
        {"never answers over https", https("/mudo"), opcoes},
        {"body over the limit", http("/grande"), pequeno, true},
        {"certificate for another host", "https://" + PorNome(outroNome) + "/ok", opcoes},
        {"self-signed certificate", "https://" + PorNome(proprio) + "/ok", opcoes},
        {"authority not trusted (system's store)", https("/ok"), semCA},
        {"authority file missing", https("/ok"), caInexistente},
        {"https to a plain HTTP server", "https://" + semTls + "/ok", opcoes},
        {"name does not resolve", "http://" + std::string(70, 'a') + ".invalid/ok", opcoes},
        {"other scheme", "ftp://" + host + "/ok", opcoes},
        {"file scheme", "file:///C:/windows/win.ini", opcoes},
        {"no URL", "", opcoes},
    };
    // Only 2xx succeeds: every redirect fails, and none is followed.
    for (const char* status : {"/301", "/302", "/303", "/307", "/308"}) {
        casos.push_back({"redirect over http", http(status), opcoes});
        casos.push_back({"redirect over https", https(status), opcoes});
    }
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome + (" " + caso.url));
        const auto inicio = std::chrono::steady_clock::now();
        const Resultado r = Obter(caso.url, caso.opcoes);
        EXPECT_FALSE(r.ok);
        if (!caso.podeTerPedacos) {
            EXPECT_EQ(r.pedacos, 0);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 4s);
    }
    // No redirect was followed, and a certificate for another name was refused before the
    // request. (A chain that does not end in an authority of our own file is found when the
    // request is about to go out: Wine has written it by then, so only the answer is refused.)
    const Resultado alvos = Obter(http("/_alvos"), opcoes);
    ASSERT_TRUE(alvos.ok);
    EXPECT_EQ(alvos.corpo.find("/destino-redirecionado"), std::string::npos) << alvos.corpo;
    EXPECT_EQ(Obter("http://" + outroNome + "/_alvos", opcoes).corpo, "");
}

TEST_F(HttpWindows, ARefusedConnectionFailsAtOnce) {
    const std::string fechado = HostFechado();
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(Obter("http://" + fechado + "/ok", opcoes).ok);
    EXPECT_FALSE(Obter("https://" + fechado + "/ok", opcoes).ok);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s);
}

TEST_F(HttpWindows, AReceptorThatRefusesEndsTheRequest) {
    EXPECT_FALSE(obter(https("/binario"), opcoes, [](std::string_view) { return false; }));
    EXPECT_FALSE(obter(http("/binario"), opcoes,
                       [](std::string_view) -> bool { throw std::runtime_error("disco cheio"); }));
}

// The defaults, which the program uses, also end a request to a server that never answers.
TEST_F(HttpWindows, DefaultTimeOutsEndASilentServer) {
    Opcoes padrao;
    padrao.certificadosCA = opcoes.certificadosCA;
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(Obter(https("/mudo"), padrao).ok);
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(duracao, padrao.tempoSemDados - 1s);
    EXPECT_LT(duracao, padrao.tempoSemDados + 10s);
}

// A site that stops sending fails after the silence limit; one that keeps sending, however
// slowly, goes on up to the whole request's limit. The log names the limit that ended it.
TEST_F(HttpWindows, EachLimitEndsItsOwnCaseAndTheLogNamesIt) {
    Opcoes curto = opcoes;
    curto.tempoTotal = 1500ms;
    struct Caso {
        const char* nome;
        std::string url;
        Opcoes opcoes;
        bool ok;
        std::string motivo;  // in the log, empty for none
    };
    const Caso casos[] = {
        {"slow but sending", https("/lento"), opcoes, true, ""},
        {"slow but sending over http", http("/lento"), opcoes, true, ""},
        {"slow past the whole limit", http("/lento"), curto, false,
         "tempo total esgotado (1500 ms)"},
        {"headers never come", http("/mudo"), opcoes, false, "tempo sem dados esgotado (1000 ms)"},
        {"headers never come over https", https("/mudo"), opcoes, false,
         "tempo sem dados esgotado (1000 ms)"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::PastaTemporaria pastaLog;
        Resultado r;
        std::string log;
        {
            registro::Arquivo arquivoLog(pastaLog.caminho(), registro::Nivel::Info);
            r = Obter(caso.url, caso.opcoes);
            log = teste::LerTudo(arquivoLog.caminho());
        }
        EXPECT_EQ(r.ok, caso.ok);
        if (caso.ok) {
            EXPECT_EQ(r.corpo, "abcdef");
            EXPECT_EQ(log.find("esgotado"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(caso.motivo), std::string::npos) << log;
        }
    }
}

// A stop asked from another thread ends a request that waits on a silent server long before its
// time-outs; one asked before the call fails it at once.
TEST_F(HttpWindows, AStopEndsTheRequestWithoutWaitingForTheTimeOuts) {
    Opcoes padrao;
    padrao.certificadosCA = opcoes.certificadosCA;
    for (const std::string& url : {https("/mudo"), http("/mudo")}) {
        std::stop_source parada;
        padrao.parada = parada.get_token();
        const auto inicio = std::chrono::steady_clock::now();
        std::jthread pedinte([&parada] {
            std::this_thread::sleep_for(300ms);
            parada.request_stop();
        });
        EXPECT_FALSE(Obter(url, padrao).ok) << url;
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, padrao.tempoSemDados / 2) << url;
    }
    std::stop_source parada;
    parada.request_stop();
    padrao.parada = parada.get_token();
    EXPECT_FALSE(Obter(https("/ok"), padrao).ok);
}

// Every request leaves one log line, as on Linux: the URL, its status or why there was none,
// the bytes and the time.
TEST_F(HttpWindows, EveryRequestLeavesOneLogLine) {
    const std::string fechado = HostFechado();
    struct Caso {
        std::string url;
        std::string linha;  // the line's start after the level
    };
    const Caso casos[] = {
        {https("/ok"), "INFO HTTP GET " + https("/ok") + ": status 200, 16 bytes em "},
        {http("/404"), "AVISO HTTP GET " + http("/404") + ": status 404, 0 bytes em "},
        {http("/mudo"),
         "AVISO HTTP GET " + http("/mudo") + ": tempo sem dados esgotado (1000 ms), 0 bytes em "},
        {"http://" + fechado + "/ok",
         "AVISO HTTP GET http://" + fechado +
             "/ok: não foi possível conectar ao servidor (erro 12029), "
             "0 bytes em "},
        {"ftp://" + host + "/ok", "AVISO HTTP GET ftp://" + host + "/ok: endereço inválido, "},
    };
    teste::PastaTemporaria pasta;
    std::string log;
    {
        registro::Arquivo arquivo(pasta.caminho(), registro::Nivel::Info);
        for (const Caso& caso : casos) {
            Obter(caso.url, opcoes);
        }
        log = teste::LerTudo(arquivo.caminho());
    }
    for (const Caso& caso : casos) {
        EXPECT_NE(log.find(caso.linha), std::string::npos) << caso.linha << "\n" << log;
    }
}

}  // namespace
}  // namespace melkora::platform::http
