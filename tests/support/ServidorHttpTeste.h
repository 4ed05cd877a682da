#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/CertificadosTeste.h"

namespace melkora::teste {

// A request as the server read it.
struct RequisicaoRecebida {
    std::string metodo;
    std::string alvo;  // path and query as sent
    std::string versao;
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    bool tls = false;
    // Value of the header, name compared ignoring case.
    std::optional<std::string> cabecalho(const std::string& nome) const;
};

struct RespostaTeste {
    enum class Modo {
        Normal,
        NuncaResponde,  // reads the request and stays silent until the client goes away
        CorpoCortado,   // announces a longer body than it sends, then closes
        AosPoucos,      // sends the body one byte at a time, `intervalo` apart
    };
    int status = 200;
    std::string corpo;
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    Modo modo = Modo::Normal;
    std::chrono::milliseconds intervalo{0};

    static RespostaTeste comStatus(int status, std::string corpo = "");
    static RespostaTeste redirecionar(const std::string& destino, int status = 301);
};

// An HTTP/1.1 server on 127.0.0.1 on a free port, for tests. With a certificate it answers
// TLS and plain HTTP on the same port (a connection that starts with a TLS handshake record is
// TLS), so one host serves both https:// and http://. Without one, a TLS handshake is closed
// at once. One request per connection; every parsed request is recorded.
class ServidorHttpTeste {
public:
    explicit ServidorHttpTeste(std::optional<CertificadoServidor> certificado = std::nullopt);
    ~ServidorHttpTeste();
    ServidorHttpTeste(const ServidorHttpTeste&) = delete;
    ServidorHttpTeste& operator=(const ServidorHttpTeste&) = delete;

    std::uint16_t porta() const { return porta_; }
    // "127.0.0.1:" + port, the form of the HostSite setting.
    std::string host() const;

    // The answer for an exact target; other targets get the default (404 unless set).
    void responder(const std::string& alvo, RespostaTeste resposta);
    void responderPadrao(std::function<RespostaTeste(const RequisicaoRecebida&)> padrao);

    std::vector<RequisicaoRecebida> requisicoes() const;
    std::vector<std::string> alvos() const;  // targets of the recorded requests, in order
    int handshakesRecusados() const { return handshakesRecusados_; }

private:
    void aceitar();
    void atender(int fd);
    RespostaTeste respostaPara(const RequisicaoRecebida& requisicao) const;

    struct Tls;
    std::unique_ptr<Tls> tls_;
    int escuta_ = -1;
    int despertar_[2] = {-1, -1};
    std::uint16_t porta_ = 0;
    std::atomic<bool> parar_{false};
    std::atomic<int> handshakesRecusados_{0};

    mutable std::mutex mutex_;
    std::map<std::string, RespostaTeste> rotas_;
    std::function<RespostaTeste(const RequisicaoRecebida&)> padrao_;
    std::vector<RequisicaoRecebida> requisicoes_;
    std::vector<int> conexoes_;  // open sockets, shut down when the server stops
    std::vector<std::thread> atendentes_;
    std::thread aceitador_;
};

}  // namespace melkora::teste
