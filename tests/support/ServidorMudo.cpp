/*
 * Holds TCP clients on the loopback address without ever sending them a byte. The constructor
 * opens the listening socket, then either fills its accept queue with a connection of its own or
 * starts a thread that polls, accepts and discards what arrives. The destructor writes to the
 * eventfd to end that thread and joins it before the descriptors are released.
 */
#include "support/ServidorMudo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <list>
#include <system_error>
#include <vector>

namespace melkora::teste {

namespace {

sockaddr_in enderecoLocal(std::uint16_t porta) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(porta);
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return endereco;
}

// errno is saved first because close may overwrite it; a negative fd means there is nothing to
// close.
[[noreturn]] void falhar(int fd, const char* onde) {
    const int erro = errno;
    if (fd >= 0) {
        close(fd);
    }
    throw std::system_error(erro, std::generic_category(), onde);
}

int escutar(ServidorMudo::Modo modo, std::uint16_t& porta) {
    const int escuta = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 lets the kernel pick a free port, which getsockname then reports.
    sockaddr_in endereco = enderecoLocal(0);
    socklen_t tamanho = sizeof endereco;
    // A backlog of 0 holds one connection that was never accepted; the next ones wait.
    if (escuta < 0 || bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) ||
        listen(escuta, modo == ServidorMudo::Modo::FilaCheia ? 0 : 16) ||
        getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho)) {
        falhar(escuta, "servidor mudo");
    }
    porta = ntohs(endereco.sin_port);
    return escuta;
}

int ocupar(std::uint16_t porta) {
    const int ocupante = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in endereco = enderecoLocal(porta);
    if (ocupante < 0 ||
        connect(ocupante, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco)) {
        falhar(ocupante, "servidor mudo: fila");
    }
    return ocupante;
}

}  // namespace

// The order of the members matters: escutar fills porta_, declared first, and ocupar then connects
// to it.
ServidorMudo::ServidorMudo(Modo modo)
    : escuta_(escutar(modo, porta_)),
      ocupante_(modo == Modo::FilaCheia ? ocupar(porta_) : -1),
      despertar_(eventfd(0, EFD_CLOEXEC)) {
    if (!despertar_) {
        falhar(-1, "servidor mudo: eventfd");
    }
    if (modo == Modo::Calado) {
        linha_ = std::thread([this] { executar(); });
    }
}

ServidorMudo::~ServidorMudo() {
    if (linha_.joinable()) {
        const std::uint64_t um = 1;
        (void)!write(despertar_.get(), &um, sizeof um);
        linha_.join();
    }
}

void ServidorMudo::executar() {
    std::list<platform::Descritor> conexoes;
    for (;;) {
        // Slots are the eventfd, the listener, then the connections in list order: two clients
        // give four entries, theirs at 2 and 3.
        std::vector<pollfd> fds{{despertar_.get(), POLLIN, 0}, {escuta_.get(), POLLIN, 0}};
        for (const auto& conexao : conexoes) {
            fds.push_back({conexao.get(), POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            return;
        }
        char descarte[65536];
        auto conexao = conexoes.begin();
        // The list iterator moves in step with i, so erasing must take the iterator erase returns
        // instead of advancing.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents != 0 && recv(fds[i].fd, descarte, sizeof descarte, 0) <= 0) {
                conexao = conexoes.erase(conexao);  // the client is gone
            } else {
                ++conexao;
            }
        }
        // A connection accepted here gets its slot in the next round.
        if (fds[1].revents & POLLIN) {
            const int conexao = accept4(escuta_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (conexao >= 0) {
                conexoes.emplace_back(conexao);
            }
        }
    }
}

}  // namespace melkora::teste
