#include "support/ProxyTcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace melkora::teste {

namespace {

sockaddr_in loopback(std::uint16_t porta) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(porta);
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return endereco;
}

void fecharComReset(int descritor) {
    linger semEspera{1, 0};
    setsockopt(descritor, SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
    close(descritor);
}

bool escreverTudo(int descritor, const char* dados, ssize_t tamanho) {
    while (tamanho > 0) {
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

}  // namespace

ProxyTcp::ProxyTcp(std::uint16_t portaDestino) : portaDestino_(portaDestino) {
    escuta_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco = loopback(0);
    socklen_t tamanho = sizeof endereco;
    if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) ||
        listen(escuta_, 8) ||
        getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho)) {
        if (escuta_ >= 0) {
            close(escuta_);
        }
        throw std::runtime_error("ProxyTcp: não foi possível escutar");
    }
    porta_ = ntohs(endereco.sin_port);
    linha_ = std::thread([this] { laco(); });
}

ProxyTcp::~ProxyTcp() {
    estado_ = Estado::Parar;
    linha_.join();
    close(escuta_);
}

void ProxyTcp::laco() {
    std::vector<std::pair<int, int>> pares;  // (client side, server side)
    std::array<char, 65536> buffer{};
    for (;;) {
        const Estado estado = estado_;
        if (estado == Estado::Parar || estado == Estado::Cortar) {
            for (auto [cliente, servidor] : pares) {
                fecharComReset(cliente);
                fecharComReset(servidor);
            }
            pares.clear();
            if (estado == Estado::Parar) {
                return;
            }
        }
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
            const std::size_t indice = (i - 1) / 2;
            if (espera[i].revents == 0 || encerrado[indice]) {
                continue;
            }
            const auto [cliente, servidor] = pares[indice];
            const int destino = espera[i].fd == cliente ? servidor : cliente;
            const ssize_t lidos = read(espera[i].fd, buffer.data(), buffer.size());
            encerrado[indice] = lidos <= 0 || !escreverTudo(destino, buffer.data(), lidos);
        }
        for (std::size_t i = pares.size(); i-- > 0;) {
            if (encerrado[i]) {
                close(pares[i].first);
                close(pares[i].second);
                pares.erase(pares.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

}  // namespace melkora::teste
