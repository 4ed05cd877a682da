/*
 * Checks how a Conexao behaves when its link to the server is reset or goes silent under it. The
 * fixture attaches through a relay thread that copies bytes between the client and a server on the
 * same machine, and leaves a query open. The test steers the relay through one atomic state, which
 * the loop reads at the start of each pass. Both tests break the link first and then time the
 * close.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ibase.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/firebird/Banco.h"
#include "support/BancoTeste.h"

namespace melkora::fb {
namespace {

using teste::BancoTeste;

// A loopback TCP relay to a local port, to break links on purpose: cortar() resets every
// relayed connection, congelar() stops relaying while the sockets stay open (a server that no
// longer answers although its TCP link is up).
class Retransmissor {
public:
    explicit Retransmissor(std::uint16_t portaDestino);
    ~Retransmissor();
    Retransmissor(const Retransmissor&) = delete;
    Retransmissor& operator=(const Retransmissor&) = delete;

    std::uint16_t porta() const { return porta_; }  // where it listens on 127.0.0.1
    // Both setters only store the state and return; laco() applies it on its next pass, which on
    // an idle link comes within about 50 ms.
    void cortar() { estado_ = Estado::Cortar; }
    void congelar() { estado_ = Estado::Congelado; }

private:
    enum class Estado { Repassando, Cortar, Congelado, Parar };
    void laco();

    std::uint16_t portaDestino_;
    std::uint16_t porta_ = 0;
    int escuta_ = -1;
    std::atomic<Estado> estado_{Estado::Repassando};
    std::thread linha_;
};

sockaddr_in loopback(std::uint16_t porta) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(porta);
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return endereco;
}

void fecharComReset(int descritor) {
    // Linger on with a zero timeout makes close() drop unsent data and send RST, so the peer sees
    // an error where a plain close would show it an orderly end of stream.
    linger semEspera{1, 0};
    setsockopt(descritor, SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
    close(descritor);
}

bool escreverTudo(int descritor, const char* dados, ssize_t tamanho) {
    while (tamanho > 0) {
        // send() may take only part of the block, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return; without it SIGPIPE would end the whole test process.
        const ssize_t escritos =
            send(descritor, dados, static_cast<std::size_t>(tamanho), MSG_NOSIGNAL);
        if (escritos <= 0) {
            return false;
        }
        dados += escritos;
        tamanho -= escritos;
    }
    return true;
}

Retransmissor::Retransmissor(std::uint16_t portaDestino) : portaDestino_(portaDestino) {
    escuta_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco = loopback(0);
    socklen_t tamanho = sizeof endereco;
    if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) ||
        listen(escuta_, 8) ||
        getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho)) {
        // The destructor does not run for a constructor that throws, so the socket has to be
        // closed here.
        if (escuta_ >= 0) {
            close(escuta_);
        }
        throw std::runtime_error("Retransmissor: não foi possível escutar");
    }
    porta_ = ntohs(endereco.sin_port);
    linha_ = std::thread([this] { laco(); });
}

Retransmissor::~Retransmissor() {
    estado_ = Estado::Parar;
    // Join before closing: laco() polls and accepts on escuta_ until it returns.
    linha_.join();
    close(escuta_);
}

void Retransmissor::laco() {
    std::vector<std::pair<int, int>> pares;  // (client side, server side)
    std::array<char, 65536> buffer{};
    for (;;) {
        const Estado estado = estado_;
        if (estado == Estado::Parar || estado == Estado::Cortar) {
            for (auto [cliente, servidor] : pares) {
                fecharComReset(cliente);
                fecharComReset(servidor);
            }
            // After Cortar the loop goes on: a client accepted later is paired as usual and reset
            // at the start of the next pass.
            pares.clear();
            if (estado == Estado::Parar) {
                return;
            }
        }
        // Slot 0 is the listener; pair k takes slots 2k+1 and 2k+2. While frozen the pairs are
        // left out, so their bytes stay unread in the sockets, yet new clients are still accepted.
        std::vector<pollfd> espera{{escuta_, POLLIN, 0}};
        if (estado == Estado::Repassando) {
            for (auto [cliente, servidor] : pares) {
                espera.push_back({cliente, POLLIN, 0});
                espera.push_back({servidor, POLLIN, 0});
            }
        }
        if (poll(espera.data(), espera.size(), 50) <= 0) {
            continue;
        }
        if (espera[0].revents & POLLIN) {
            const int cliente = accept(escuta_, nullptr, nullptr);
            const int servidor = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in destino = loopback(portaDestino_);
            if (cliente >= 0 && servidor >= 0 &&
                connect(servidor, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) ==
                    0) {
                pares.emplace_back(cliente, servidor);
            } else {
                close(cliente);
                close(servidor);
            }
        }
        std::vector<bool> encerrado(pares.size(), false);
        for (std::size_t i = 1; i < espera.size(); ++i) {
            // Slots 1 and 2 give pair 0, slots 3 and 4 give pair 1.
            const std::size_t indice = (i - 1) / 2;
            if (espera[i].revents == 0 || encerrado[indice]) {
                continue;
            }
            const auto [cliente, servidor] = pares[indice];
            const int destino = espera[i].fd == cliente ? servidor : cliente;
            // A hang-up or an error also sets revents; read() then returns 0 or -1, which marks
            // the pair as ended.
            const ssize_t lidos = read(espera[i].fd, buffer.data(), buffer.size());
            encerrado[indice] = lidos <= 0 || !escreverTudo(destino, buffer.data(), lidos);
        }
        // Goes from the back, so that an erase does not shift the pairs still to be visited.
        for (std::size_t i = pares.size(); i-- > 0;) {
            if (encerrado[i]) {
                close(pares[i].first);
                close(pares[i].second);
                pares.erase(pares.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

// A server attachment through a relay that the test can break.
class EnlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (IsSkipped()) {
            return;
        }
        conexao.conectar(
            "127.0.0.1/" + std::to_string(retransmissor.porta()) + ":" + banco.arquivo().string(),
            banco.parametros());
        aberta.sql("select id_usuario from sis_usuario");
        aberta.abrir();  // holds the default transaction, so the close has to commit
    }

    // Members are destroyed in reverse order, so the query and the connection go while the relay
    // and the database still exist.
    BancoTeste banco{BancoTeste::Modo::Servidor};
    Retransmissor retransmissor{3050};
    Conexao conexao;
    Consulta aberta{conexao};
};

TEST_F(EnlaceTest, ResetLinkFailsTheNextCallAndCloseIsImmediate) {
    if (IsSkipped()) {
        return;
    }
    retransmissor.cortar();
    Consulta consulta(conexao);
    consulta.sql("select count(*) as qtde from sis_usuario");
    try {
        consulta.abrir();
        FAIL() << "the reset link still answered";
    } catch (const Erro& erro) {
        EXPECT_TRUE(erro.contem(isc_net_write_err) || erro.contem(isc_net_read_err) ||
                    erro.contem(isc_network_error))
            << erro.what();
    }
    const auto inicio = std::chrono::steady_clock::now();
    conexao.fechar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
    EXPECT_FALSE(conexao.conectado());
}

TEST_F(EnlaceTest, CloseOverASilentLinkGivesUpWithinItsLimit) {
    if (IsSkipped()) {
        return;
    }
    // The sockets stay open, so TCP reports no error and the commit gets no answer; only a time
    // limit can end the wait.
    retransmissor.congelar();
    const auto inicio = std::chrono::steady_clock::now();
    conexao.fechar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(25));
    EXPECT_FALSE(conexao.conectado());
}

}  // namespace
}  // namespace melkora::fb
