#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

// HTTP GET with TLS: one fresh client and connection per call, nothing kept between calls.
namespace melkora::platform::http {

struct Opcoes {
    // PEM file of the trusted certificate authorities, then the only ones; empty: the system's.
    std::string certificadosCA;
    // Name lookup and connection, TLS handshake included.
    std::chrono::milliseconds tempoConexao{10000};
    // A transfer that moves no byte for this long fails (a site that accepts and never answers).
    std::chrono::milliseconds tempoSemDados{15000};
    // The whole request, however slowly the bytes trickle in.
    std::chrono::milliseconds tempoTotal{120000};
    // Larger bodies fail the request.
    std::uint64_t limiteCorpo = 64ull * 1024 * 1024;
    // A request on a worker thread gives up soon after a stop is asked, so that the program
    // never waits on the network to end.
    std::stop_token parada;
};

// The limit of Opcoes that ended a request.
enum class Limite { Conexao, SemDados, Total };

// The log's words for it: "tempo de conexão esgotado (2000 ms)", ...
inline std::string textoLimite(Limite limite, const Opcoes& opcoes) {
    const auto ms = [](std::chrono::milliseconds d) { return std::to_string(d.count()) + " ms"; };
    switch (limite) {
        case Limite::Conexao:
            return "tempo de conexão esgotado (" + ms(opcoes.tempoConexao) + ")";
        case Limite::SemDados:
            return "tempo sem dados esgotado (" + ms(opcoes.tempoSemDados) + ")";
        case Limite::Total:
            break;
    }
    return "tempo total esgotado (" + ms(opcoes.tempoTotal) + ")";
}

// Receives the body in pieces as it arrives; returning false aborts the request.
using Receptor = std::function<bool(std::string_view pedaco)>;

// GET of an http or https URL: HTTP/1.1, the headers Accept "text/javascript", Content-Type
// "application/json" and Content-Encoding "utf-8"; redirects not followed; the server's
// certificate and host name verified. No proxy of its own: on Linux none at all (the proxy
// variables are ignored), on Windows the system's proxy settings, as the users' IT sets them up.
// True when the response had a 2xx status and
// its whole body was received; only the body of such a response reaches `receptor`. Every
// failure (lookup, connection, TLS, time-out, non-2xx status, cut body, receptor refusal) gives
// false; nothing throws.
bool obter(const std::string& url, const Opcoes& opcoes, const Receptor& receptor);

}  // namespace melkora::platform::http
