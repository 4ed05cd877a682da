#include "platform/Soquetes.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/Descritor.h"

namespace melkora::platform {
namespace {

Descritor Escuta(std::uint16_t& porta) {
    Descritor escuta(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    EXPECT_EQ(::bind(escuta.get(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    EXPECT_EQ(::listen(escuta.get(), 4), 0);
    EXPECT_EQ(::getsockname(escuta.get(), reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
    porta = ntohs(endereco.sin_port);
    return escuta;
}

Descritor Conectar(std::uint16_t porta) {
    Descritor cliente(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(porta);
    EXPECT_EQ(::connect(cliente.get(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    return cliente;
}

// What arrives on `fd` within a second: the byte's count, 0 at the end of the stream, -1 when
// nothing came.
ssize_t Receber(int fd) {
    timeval espera{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
    char byte = 0;
    return ::recv(fd, &byte, 1, 0);
}

// The new sockets are the client ends opened after the snapshot: not a listener, not the
// connections a listener of the process took, not what was open before, not UDP.
TEST(SoquetesAbertos, AreTheClientEndsOpenedSinceAndTheirCutEndsTheStream) {
    std::uint16_t porta = 0;
    const Descritor escutaAntiga = Escuta(porta);
    const Descritor antigo = Conectar(porta);
    const Descritor antigoAceito(::accept(escutaAntiga.get(), nullptr, nullptr));

    const SoquetesAbertos abertos;
    const Descritor escuta = Escuta(porta);
    const Descritor cliente = Conectar(porta);
    const Descritor aceito(::accept(escuta.get(), nullptr, nullptr));
    const Descritor udp(::socket(AF_INET, SOCK_DGRAM, 0));

    const std::vector<Soquete> novos = abertos.novos();
    ASSERT_EQ(novos.size(), 1u);
    novos[0].detectarQueda();
    EXPECT_EQ(::send(cliente.get(), "x", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(Receber(aceito.get()), 1);

    // Shut down: the other end sees the stream end at once; what was open before goes on.
    novos[0].interromper();
    EXPECT_EQ(Receber(aceito.get()), 0);
    EXPECT_EQ(::send(antigo.get(), "x", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(Receber(antigoAceito.get()), 1);
}

// A descriptor closed and taken again by another socket is not the one that was found: the
// cut leaves the new socket alone.
TEST(SoquetesAbertos, ACutSparesASocketThatReusedTheDescriptor) {
    std::uint16_t porta = 0;
    const Descritor escuta = Escuta(porta);
    const SoquetesAbertos abertos;
    auto primeiro = std::make_unique<Descritor>(Conectar(porta));
    const int numero = primeiro->get();
    Descritor(::accept(escuta.get(), nullptr, nullptr));
    const std::vector<Soquete> novos = abertos.novos();
    ASSERT_EQ(novos.size(), 1u);
    primeiro.reset();

    Descritor segundo = Conectar(porta);
    ASSERT_EQ(segundo.get(), numero) << "the descriptor was not reused";
    const Descritor aceito(::accept(escuta.get(), nullptr, nullptr));
    novos[0].interromper();
    EXPECT_EQ(::send(segundo.get(), "x", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(Receber(aceito.get()), 1);
}

}  // namespace
}  // namespace melkora::platform
