/*
 * Serves canned HTTP answers on a loopback port and keeps the requests it got for the test to
 * inspect. One thread accepts connections and starts a handler thread for each, which tells TLS
 * from plain by the first byte, reads the request head, records it, looks up the answer and sends
 * it in the answer's mode. The routes, requests, connections and handler list are shared under one
 * mutex. A byte written to the wake pipe at destruction stays unread, so it reaches the acceptor
 * and the handlers that wait on the pipe.
 */
#include "support/ServidorHttpTeste.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/Texto.h"

namespace melkora::teste {

namespace {

// Deleters for unique_ptr, so that the early returns and the throws below still free the OpenSSL
// objects.
struct LiberaSsl {
    void operator()(SSL* s) const { SSL_free(s); }
};
struct LiberaContextoSsl {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

// One connection's byte stream, plain or TLS.
class Canal {
public:
    Canal(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

    // Bytes read, 0 at the end of the stream or on an error.
    std::size_t ler(char* destino, std::size_t tamanho) {
        // SSL_read gives zero or less both for a closed stream and for an error; callers treat the
        // two alike.
        if (ssl_ != nullptr) {
            const int n = SSL_read(ssl_, destino, static_cast<int>(tamanho));
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        for (;;) {
            const ssize_t n = ::recv(fd_, destino, tamanho, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }

    // False when not every byte went out.
    bool escrever(const std::string& dados) {
        std::size_t enviado = 0;
        while (enviado < dados.size()) {
            ssize_t n;
            if (ssl_ != nullptr) {
                n = SSL_write(ssl_, dados.data() + enviado,
                              static_cast<int>(dados.size() - enviado));
            } else {
                // A client that has hung up gives an error here instead of a signal.
                n = ::send(fd_, dados.data() + enviado, dados.size() - enviado, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
            }
            if (n <= 0) {
                return false;
            }
            enviado += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_;
};

const char* frase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        // Clients go by the number, so an unlisted status such as 503 just goes out as "503
        // Status".
        default:
            return "Status";
    }
}

// Takes the head without its closing blank line and splits it at CRLF: the request line first,
// then the headers. Gives nullopt for an empty head, a request line with fewer than two spaces or
// a header without a colon.
std::optional<RequisicaoRecebida> interpretar(const std::string& cabeca) {
    RequisicaoRecebida r;
    std::size_t inicio = 0;
    bool primeira = true;
    while (inicio < cabeca.size()) {
        std::size_t fim = cabeca.find("\r\n", inicio);
        if (fim == std::string::npos) {
            fim = cabeca.size();
        }
        const std::string linha = cabeca.substr(inicio, fim - inicio);
        // After the last line this lands past the end of the text, which stops the loop.
        inicio = fim + 2;
        if (primeira) {
            primeira = false;
            const auto a = linha.find(' ');
            // With no first space the search starts at npos and finds nothing; adding 1 to npos
            // would wrap to 0. For "GET /x HTTP/1.1", a is 3 and b is 6, so the target is the 2
            // characters from position 4.
            const auto b = linha.find(' ', a == std::string::npos ? a : a + 1);
            if (a == std::string::npos || b == std::string::npos) {
                return std::nullopt;
            }
            r.metodo = linha.substr(0, a);
            r.alvo = linha.substr(a + 1, b - a - 1);
            r.versao = linha.substr(b + 1);
        } else if (!linha.empty()) {
            const auto doisPontos = linha.find(':');
            if (doisPontos == std::string::npos) {
                return std::nullopt;
            }
            r.cabecalhos.emplace_back(linha.substr(0, doisPontos),
                                      platform::texto::aparar(linha.substr(doisPontos + 1)));
        }
    }
    if (primeira) {
        return std::nullopt;
    }
    return r;
}

// Blocks until the client closes its side or the server stops.
void esperarFim(int fd, int despertar) {
    pollfd esperas[2] = {{fd, POLLIN, 0}, {despertar, POLLIN, 0}};
    char lixo[512];
    for (;;) {
        if (::poll(esperas, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The byte is left in the pipe, as other handlers may be waiting for it too.
        if (esperas[1].revents != 0) {
            return;
        }
        // Whatever the client still sends is thrown away; only the end of the stream or an error
        // ends the wait.
        if (esperas[0].revents != 0 && ::recv(fd, lixo, sizeof lixo, 0) <= 0) {
            return;
        }
    }
}

}  // namespace

std::optional<std::string> RequisicaoRecebida::cabecalho(const std::string& nome) const {
    // Header names match in any letter case, and the first of several equal names wins.
    for (const auto& [chave, valor] : cabecalhos) {
        if (platform::texto::iguaisSemCaixa(chave, nome)) {
            return valor;
        }
    }
    return std::nullopt;
}

RespostaTeste RespostaTeste::comStatus(int status, std::string corpo) {
    RespostaTeste r;
    r.status = status;
    r.corpo = std::move(corpo);
    return r;
}

RespostaTeste RespostaTeste::redirecionar(const std::string& destino, int status) {
    // The short body gives a client that does not follow the redirect something to read.
    RespostaTeste r = comStatus(status, "movido");
    r.cabecalhos.emplace_back("Location", destino);
    return r;
}

// Exists only when a certificate was given; handlers take a null tls_ as the sign to refuse TLS.
struct ServidorHttpTeste::Tls {
    std::unique_ptr<SSL_CTX, LiberaContextoSsl> contexto;
};

ServidorHttpTeste::ServidorHttpTeste(std::optional<CertificadoServidor> certificado) {
    // A client that hangs up while TLS writes would raise SIGPIPE in the test program.
    ::signal(SIGPIPE, SIG_IGN);
    if (certificado) {
        tls_ = std::make_unique<Tls>();
        tls_->contexto.reset(SSL_CTX_new(TLS_server_method()));
        if (!tls_->contexto ||
            SSL_CTX_use_certificate_file(tls_->contexto.get(), certificado->certificado.c_str(),
                                         SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_->contexto.get(), certificado->chave.c_str(),
                                        SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("servidor de teste: certificado não carregado");
        }
    }

    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port, so test programs can run side by side; getsockname
    // tells which one it was.
    endereco.sin_port = 0;
    socklen_t tamanho = sizeof endereco;
    if (escuta_ < 0 ||
        ::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(escuta_, 16) != 0 ||
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0 ||
        ::pipe2(despertar_, O_CLOEXEC) != 0) {
        if (escuta_ >= 0) {
            ::close(escuta_);
        }
        throw std::runtime_error("servidor de teste: não foi possível escutar em 127.0.0.1");
    }
    porta_ = ntohs(endereco.sin_port);
    // Started last, because the thread uses the listening socket and the pipe at once.
    aceitador_ = std::thread([this] { aceitar(); });
}

// Stops in a fixed order: wake and join the acceptor, shut the connections down, join the
// handlers, then close the descriptors.
ServidorHttpTeste::~ServidorHttpTeste() {
    parar_ = true;
    const char um = 1;
    [[maybe_unused]] ssize_t n = ::write(despertar_[1], &um, 1);
    // From here on no connection or handler is added, so the loops below run over lists that no
    // longer change.
    aceitador_.join();
    {
        std::lock_guard trava(mutex_);
        // Unblocks handlers that sit in a read or a write. The descriptors stay open until the
        // handlers are joined, or a number could be reused while a handler still held it.
        for (int fd : conexoes_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // Joined without the mutex: a handler may still need it to record its request, and would then
    // never finish.
    for (std::thread& t : atendentes_) {
        t.join();
    }
    for (int fd : conexoes_) {
        ::close(fd);
    }
    ::close(escuta_);
    ::close(despertar_[0]);
    ::close(despertar_[1]);
}

std::string ServidorHttpTeste::host() const {
    return "127.0.0.1:" + std::to_string(porta_);
}

void ServidorHttpTeste::responder(const std::string& alvo, RespostaTeste resposta) {
    std::lock_guard trava(mutex_);
    // Replaces an earlier answer for the same target and counts from the next lookup, so a test
    // can change it while the server runs.
    rotas_[alvo] = std::move(resposta);
}

void ServidorHttpTeste::responderPadrao(
    std::function<RespostaTeste(const RequisicaoRecebida&)> padrao) {
    std::lock_guard trava(mutex_);
    padrao_ = std::move(padrao);
}

std::vector<RequisicaoRecebida> ServidorHttpTeste::requisicoes() const {
    std::lock_guard trava(mutex_);
    // A copy made under the lock, which the test can go through while handlers add more.
    return requisicoes_;
}

std::vector<std::string> ServidorHttpTeste::alvos() const {
    std::vector<std::string> r;
    for (const auto& requisicao : requisicoes()) {
        r.push_back(requisicao.alvo);
    }
    return r;
}

// An exact match on the whole target, query included, comes first, then the default handler, then
// a 404.
RespostaTeste ServidorHttpTeste::respostaPara(const RequisicaoRecebida& requisicao) const {
    std::function<RespostaTeste(const RequisicaoRecebida&)> padrao;
    {
        std::lock_guard trava(mutex_);
        if (auto rota = rotas_.find(requisicao.alvo); rota != rotas_.end()) {
            return rota->second;
        }
        // Copied so that it can be called after the lock is released, even if the test replaces it
        // meanwhile.
        padrao = padrao_;
    }
    // Outside the lock: a handler that waits must not hold up the other connections.
    if (padrao) {
        return padrao(requisicao);
    }
    return RespostaTeste::comStatus(404, "não encontrado");
}

void ServidorHttpTeste::aceitar() {
    pollfd esperas[2] = {{escuta_, POLLIN, 0}, {despertar_[0], POLLIN, 0}};
    while (!parar_) {
        if (::poll(esperas, 2, -1) < 0) {
            continue;
        }
        if (esperas[1].revents != 0) {
            return;
        }
        const int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard trava(mutex_);
        // Kept until the destructor: handlers only shut their connection down, and closing is done
        // there.
        conexoes_.push_back(fd);
        atendentes_.emplace_back([this, fd] { atender(fd); });
    }
}

void ServidorHttpTeste::atender(int fd) {
    std::unique_ptr<SSL, LiberaSsl> ssl;
    unsigned char primeiro = 0;
    // Peeking leaves the byte for the handshake or the plain read that follows. A TLS handshake
    // record starts with 0x16, while an HTTP request starts with a letter, such as 0x47 for the G
    // of GET.
    const bool ehTls = ::recv(fd, &primeiro, 1, MSG_PEEK) == 1 && primeiro == 0x16;
    if (ehTls) {
        if (!tls_) {
            // Counted before the shutdown, so a client that sees the connection end can already
            // find it in the count.
            ++handshakesRecusados_;
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        ssl.reset(SSL_new(tls_->contexto.get()));
        // The SSL object does not take over the descriptor, so freeing it leaves the socket open
        // for the destructor to close.
        SSL_set_fd(ssl.get(), fd);
        if (SSL_accept(ssl.get()) != 1) {
            ++handshakesRecusados_;
            // Drops what the failed handshake left in this thread's OpenSSL error queue.
            ERR_clear_error();
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
    Canal canal(fd, ssl.get());

    std::string cabeca;
    char bloco[4096];
    // Reads until the blank line that ends the head, which may arrive in pieces. The size is
    // checked before each read, so the last block can go past the limit.
    while (cabeca.find("\r\n\r\n") == std::string::npos && cabeca.size() < 65536) {
        const std::size_t n = canal.ler(bloco, sizeof bloco);
        // The client left before finishing its head, so no request is recorded.
        if (n == 0) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        cabeca.append(bloco, n);
    }
    // Bytes after the blank line are dropped: a request body is not kept.
    auto requisicao = interpretar(cabeca.substr(0, cabeca.find("\r\n\r\n")));
    if (!requisicao) {
        canal.escrever(
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    requisicao->tls = ehTls;
    {
        std::lock_guard trava(mutex_);
        // Recorded before the answer goes out, so a test that has its response finds the request
        // in the list.
        requisicoes_.push_back(*requisicao);
    }
    const RespostaTeste resposta = respostaPara(*requisicao);

    if (resposta.modo == RespostaTeste::Modo::NuncaResponde) {
        esperarFim(fd, despertar_[0]);
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    // A cut body announces 1000 bytes more than it sends: with 6 bytes of body the client is told
    // 1006 and sees the connection end early.
    const std::size_t anunciado =
        resposta.corpo.size() + (resposta.modo == RespostaTeste::Modo::CorpoCortado ? 1000 : 0);
    std::string saida =
        "HTTP/1.1 " + std::to_string(resposta.status) + " " + frase(resposta.status) +
        "\r\nContent-Length: " + std::to_string(anunciado) + "\r\nConnection: close\r\n";
    for (const auto& [nome, valor] : resposta.cabecalhos) {
        saida += nome + ": " + valor + "\r\n";
    }
    saida += "\r\n";
    if (resposta.modo == RespostaTeste::Modo::AosPoucos) {
        canal.escrever(saida);
        pollfd parada = {despertar_[0], POLLIN, 0};
        for (const char c : resposta.corpo) {
            // The poll serves as a pause that the destructor can end: 0 means that the interval
            // passed, anything else stops the sending. The pause comes before each byte, the first
            // included.
            if (::poll(&parada, 1, static_cast<int>(resposta.intervalo.count())) != 0 ||
                !canal.escrever(std::string(1, c))) {
                break;
            }
        }
    } else {
        canal.escrever(saida + resposta.corpo);
    }
    // Only a normal answer ends TLS with a close notice; in the other modes the client sees the
    // stream stop without one.
    if (ssl && resposta.modo == RespostaTeste::Modo::Normal) {
        SSL_shutdown(ssl.get());
    }
    ::shutdown(fd, SHUT_RDWR);
}

}  // namespace melkora::teste
