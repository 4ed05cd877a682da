#include "platform/Http.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Auxiliar.h"
#include "platform/Registro.h"
#include "platform/http/HttpContrato.h"
#include "support/PastaTemporaria.h"

// The HTTP client on Windows (WinHTTP): the loopback sites run on Linux
// (tests/support/linux/ServidorTestesWindows.cpp); the test script puts their addresses and the
// test authority's file into the environment.
namespace melkora::platform::http::teste {

using namespace std::chrono_literals;
using melkora::teste::Ambiente;

struct SitiosHttp::Servidores {};

SitiosHttp::SitiosHttp()
    : host_(Ambiente("MELKORA_TESTE_HOST")),
      certificadosCA_(Ambiente("MELKORA_TESTE_CA")),
      hostOutroNome_(Ambiente("MELKORA_TESTE_HOST_OUTRO_NOME")),
      hostProprio_(Ambiente("MELKORA_TESTE_HOST_PROPRIO")),
      hostSemTls_(Ambiente("MELKORA_TESTE_HOST_SEM_TLS")) {}

std::string SitiosHttp::porNome(const std::string& host) const {
    return melkora::teste::PorNome(host);
}

std::string SitiosHttp::hostFechado() const {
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

std::string SitiosHttp::urlArquivo() const {
    return "file:///C:/windows/win.ini";
}

std::chrono::milliseconds SitiosHttp::limiteRecusa() const {
    return 3s;
}

// The sites run in another program: the requests are seen only through "/eco".
std::optional<bool> SitiosHttp::ultimoPedidoTls() const {
    return std::nullopt;
}

// WinHTTP has the status before a limit ends the body: "status 200, tempo total esgotado
// (1500 ms)".
std::string SitiosHttp::textoNoRegistro(const std::string&, const std::string& motivo) const {
    return motivo;
}

// A chain that does not end in an authority of our own file is found when the request is about
// to go out: Wine has written it by then, so only the answer is refused.
void SitiosHttp::conferirRecusasTls() const {}

namespace {

// Every request leaves one log line, as on Linux: the URL, its status or why there was none,
// the bytes and the time.
TEST_F(Http, EveryRequestLeavesOneLogLine) {
    const std::string fechado = sitios.hostFechado();
    const std::string host = sitios.host();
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
    melkora::teste::PastaTemporaria pasta;
    std::string log;
    {
        registro::Arquivo arquivo(pasta.caminho(), registro::Nivel::Info);
        for (const Caso& caso : casos) {
            Obter(caso.url, opcoes);
        }
        log = melkora::teste::LerTudo(arquivo.caminho());
    }
    for (const Caso& caso : casos) {
        EXPECT_NE(log.find(caso.linha), std::string::npos) << caso.linha << "\n" << log;
    }
}

}  // namespace
}  // namespace melkora::platform::http::teste
