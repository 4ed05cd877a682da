/*
 * Relays bytes between local clients and one local port, on a single thread that polls a wake
 * pipe, the listening socket and both ends of each connection pair. The pairs belong to that
 * thread alone. Other threads only set atomics and, to cut or freeze at once, write a byte to the
 * pipe so that poll returns and the flags are read again. A cut ends the thread, which closes the
 * sockets on its way out.
 */
#include "support/ProxyTcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>
#include <thread>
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

void fecharComReset(int fd) {
    // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
    // orderly end.
    linger semEspera{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
    close(fd);
}

struct Par {
    int cliente;
    int servidor;
};

// Copies what one side has to the other; false when the pair is done.
bool repassar(int de, int para, std::int64_t retardo) {
    char bloco[65536];
    const ssize_t lidos = recv(de, bloco, sizeof bloco, 0);
    if (lidos <= 0) {
        return false;
    }
    if (retardo > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(retardo));
    }
    // send may take only part of the block, so the rest is offered again until it has gone out.
    for (ssize_t enviados = 0; enviados < lidos;) {
        const ssize_t n = send(para, bloco + enviados, lidos - enviados, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        enviados += n;
    }
    return true;
}

}  // namespace

ProxyTcp::ProxyTcp(std::uint16_t portaDestino) : portaDestino_(portaDestino) {
    escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname then reports.
    sockaddr_in endereco = enderecoLocal(0);
    socklen_t tamanho = sizeof endereco;
    if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) ||
        listen(escuta_, 16) ||
        getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) ||
        pipe2(despertar_, O_CLOEXEC)) {
        throw std::system_error(errno, std::generic_category(), "proxy");
    }
    porta_ = ntohs(endereco.sin_port);
    linha_ = std::thread([this] { executar(); });
}

ProxyTcp::~ProxyTcp() {
    // Joins the thread, if no earlier cut did, before the pipe it polls is closed.
    cortar(Corte::Fim);
    close(despertar_[0]);
    close(despertar_[1]);
}

void ProxyTcp::cortar(Corte corte) {
    // Only the first call goes on, as a thread can be joined just once.
    if (cortado_.exchange(true)) {
        return;
    }
    // Set before the byte is written, so the woken thread finds the value and leaves its loop.
    corte_ = static_cast<int>(corte);
    (void)!write(despertar_[1], "x", 1);
    linha_.join();
}

void ProxyTcp::congelar() {
    congelado_ = true;
    (void)!write(despertar_[1], "c", 1);
}

void ProxyTcp::executar() {
    std::vector<Par> pares;
    for (;;) {
        // Read once per round, so that the poll and the steps after it agree even if the flag
        // changes meanwhile.
        const bool congelado = congelado_;
        std::vector<pollfd> fds{{despertar_[0], POLLIN, 0}, {escuta_, POLLIN, 0}};
        for (const Par& par : pares) {
            fds.push_back({par.cliente, POLLIN, 0});
            fds.push_back({par.servidor, POLLIN, 0});
        }
        // Pair i sits at entries 2 + 2i and 3 + 2i, so pair 1 is at 4 and 5. When frozen, only the
        // first two entries are polled and the pairs' data stays unread in the system's buffers.
        if (poll(fds.data(), congelado ? 2 : fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            char sinal[16];
            (void)!read(despertar_[0], sinal, sizeof sinal);
            if (corte_ >= 0) {
                break;
            }
            // A freeze woke the thread: the next round reads the flag again.
            continue;
        }
        std::vector<Par> vivos;
        for (std::size_t i = 0; i < pares.size() && !congelado; ++i) {
            const pollfd& lado1 = fds[2 + 2 * i];
            const pollfd& lado2 = fds[3 + 2 * i];
            bool vivo = true;
            if (lado1.revents != 0) {
                vivo = repassar(pares[i].cliente, pares[i].servidor, retardo_);
            }
            if (vivo && lado2.revents != 0) {
                vivo = repassar(pares[i].servidor, pares[i].cliente, retardo_);
                if (vivo && aposResposta_) {
                    // The answer has already been passed on; the freeze takes hold from the next
                    // round.
                    congelado_ = true;
                }
            }
            if (vivo) {
                vivos.push_back(pares[i]);
            } else {
                close(pares[i].cliente);
                close(pares[i].servidor);
            }
        }
        // In a frozen round the loop above did not run, so taking the empty list would lose the
        // open pairs.
        if (!congelado) {
            pares = std::move(vivos);
        }
        if (fds[1].revents & POLLIN) {
            const int cliente = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
            const int servidor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in destino = enderecoLocal(portaDestino_);
            if (cliente >= 0 && servidor >= 0 &&
                connect(servidor, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) ==
                    0) {
                pares.push_back({cliente, servidor});
            } else {
                close(cliente);
                close(servidor);
            }
        }
    }
    for (const Par& par : pares) {
        if (corte_ == static_cast<int>(Corte::Reset)) {
            fecharComReset(par.cliente);
            fecharComReset(par.servidor);
        } else {
            shutdown(par.cliente, SHUT_RDWR);
            shutdown(par.servidor, SHUT_RDWR);
            close(par.cliente);
            close(par.servidor);
        }
    }
    close(escuta_);
    escuta_ = -1;
}

}  // namespace melkora::teste
