#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Http.h"

// What the HTTP client does on every system, written once (HttpContrato.cpp) and compiled into
// each system's test program, which defines SitiosHttp for the loopback servers it reaches.
namespace melkora::platform::http::teste {

// The loopback sites of tests/support/SitiosHttpTeste.h as the system's tests reach them.
class SitiosHttp {
public:
    SitiosHttp();

    // The main site, "127.0.0.1:" + port; plain HTTP and TLS on the same port.
    const std::string& host() const { return host_; }
    // The name by which an https URL reaches `host` and that its certificate bears.
    std::string porNome(const std::string& host) const;
    const std::string& certificadosCA() const { return certificadosCA_; }
    const std::string& hostOutroNome() const { return hostOutroNome_; }
    const std::string& hostProprio() const { return hostProprio_; }
    const std::string& hostSemTls() const { return hostSemTls_; }
    // A port on 127.0.0.1 that nothing listens on.
    std::string hostFechado() const;
    // A file:// URL of a file that exists.
    std::string urlArquivo() const;
    // How soon a refused connection fails.
    std::chrono::milliseconds limiteRecusa() const;
    // Whether the main site's last request came over TLS, where the system's tests can see it.
    std::optional<bool> ultimoPedidoTls() const;
    // What the log line of a request that a limit ended (or that succeeded) holds, for `motivo`
    // ("tempo total esgotado (1500 ms)", "status 200").
    std::string textoNoRegistro(const std::string& url, const std::string& motivo) const;
    // What the system can tell of the handshakes that the failure cases refused.
    void conferirRecusasTls() const;

private:
    // What the system's tests keep running for them, if anything.
    struct Servidores;
    std::shared_ptr<Servidores> servidores_;
    std::string host_;
    std::string certificadosCA_;
    std::string hostOutroNome_;
    std::string hostProprio_;
    std::string hostSemTls_;
};

struct Resultado {
    bool ok = false;
    std::string corpo;
    int pedacos = 0;
};

Resultado Obter(const std::string& url, const Opcoes& opcoes);

// A name whose 70-character label the resolver refuses before it builds a query: the lookup
// fails without any packet leaving the machine.
std::string NomeQueNaoResolve();

// A request that one of Opcoes' limits ends, or that none does, and what its log line says.
struct CasoLimite {
    std::string nome;
    std::string url;
    Opcoes opcoes;
    bool ok;
    std::string motivo;  // in the log line after the URL
};

// Each case's outcome and its log line "HTTP GET <url>: ..." with the reason; a request that
// succeeds ("abcdef") names no limit.
void ConferirLimites(const SitiosHttp& sitios, const std::vector<CasoLimite>& casos);

class Http : public testing::Test {
protected:
    Http();

    std::string https(const std::string& caminho) const {
        return "https://" + sitios.porNome(sitios.host()) + caminho;
    }
    std::string http(const std::string& caminho) const {
        return "http://" + sitios.host() + caminho;
    }

    SitiosHttp sitios;
    Opcoes opcoes;
};

}  // namespace melkora::platform::http::teste
