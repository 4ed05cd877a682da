/*
 * Finds the TCP connections that appeared in this process since a given moment and lets the caller
 * tune or cut them. SoquetesAbertos records the socket identities present when it is built; novos
 * lists the current sockets and keeps the connections absent from that record. A socket is carried
 * as its descriptor plus the inode text from /proc/self/fd, because descriptor numbers are reused,
 * and Soquete compares the two again before it acts.
 */
#include "platform/Soquetes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

namespace melkora::platform {

namespace {

// "socket:[inode]" for a socket descriptor, "" for anything else.
std::string identidadeDoDescritor(int descritor) {
    const std::string caminho = "/proc/self/fd/" + std::to_string(descritor);
    char alvo[128];
    const ssize_t tamanho = readlink(caminho.c_str(), alvo, sizeof alvo - 1);
    if (tamanho <= 0) {
        return "";
    }
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string texto(alvo, static_cast<std::size_t>(tamanho));
    return texto.rfind("socket:", 0) == 0 ? texto : "";
}

std::vector<std::pair<int, std::string>> soquetesDoProcesso() {
    std::vector<std::pair<int, std::string>> soquetes;
    std::error_code erro;
    // The iterator's own descriptor is listed too, but it links to a folder and so has no socket
    // identity.
    for (const auto& entrada : std::filesystem::directory_iterator("/proc/self/fd", erro)) {
        int descritor = -1;
        try {
            descritor = std::stoi(entrada.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        std::string identidade = identidadeDoDescritor(descritor);
        if (!identidade.empty()) {
            soquetes.emplace_back(descritor, std::move(identidade));
        }
    }
    return soquetes;
}

enum class Tcp { Nao, Escuta, Conexao };

Tcp tipoTcp(int descritor) {
    auto opcao = [descritor](int nome) {
        int valor = -1;
        socklen_t tamanho = sizeof valor;
        return getsockopt(descritor, SOL_SOCKET, nome, &valor, &tamanho) == 0 ? valor : -1;
    };
    const int familia = opcao(SO_DOMAIN);
    // A failed query yields -1, which matches no type or family here, so it comes out as Nao.
    if (opcao(SO_TYPE) != SOCK_STREAM || (familia != AF_INET && familia != AF_INET6)) {
        return Tcp::Nao;
    }
    return opcao(SO_ACCEPTCONN) == 1 ? Tcp::Escuta : Tcp::Conexao;
}

// 0 when the socket has none yet.
std::uint16_t portaLocal(int descritor) {
    sockaddr_storage endereco{};
    socklen_t tamanho = sizeof endereco;
    if (getsockname(descritor, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        return 0;
    }
    if (endereco.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(endereco).sin_port);
    }
    if (endereco.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(endereco).sin6_port);
    }
    return 0;
}

void opcaoTcp(int descritor, int nivel, int opcao, int valor) {
    setsockopt(descritor, nivel, opcao, &valor, sizeof valor);
}

}  // namespace

void Soquete::detectarQueda() const noexcept {
    // If the descriptor was closed and its number reused, the options would land on an unrelated
    // socket.
    if (identidadeDoDescritor(descritor_) != identidade_) {
        return;
    }
    opcaoTcp(descritor_, SOL_SOCKET, SO_KEEPALIVE, 1);
    // The first probe goes out after 20 s of silence, further ones 5 s apart.
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPIDLE, 20);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPINTVL, 5);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPCNT, 3);
    // In milliseconds: sent data left unacknowledged for 30 s ends the connection, which keepalive
    // alone does not cover because its probes go out only on an idle connection.
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_USER_TIMEOUT, 30000);
}

void Soquete::interromper() const noexcept {
    if (identidadeDoDescritor(descritor_) == identidade_) {
        // shutdown wakes calls blocked on the socket but leaves the descriptor open, so its owner
        // still has to close it.
        shutdown(descritor_, SHUT_RDWR);
    }
}

SoquetesAbertos::SoquetesAbertos() {
    for (auto& [descritor, identidade] : soquetesDoProcesso()) {
        antes_.push_back(std::move(identidade));
    }
}

std::vector<Soquete> SoquetesAbertos::novos() const {
    const auto soquetes = soquetesDoProcesso();
    // A connection that a listener of this process took is a server's end, not the client's.
    std::vector<std::uint16_t> portasEscutadas;
    for (const auto& [descritor, identidade] : soquetes) {
        if (tipoTcp(descritor) == Tcp::Escuta) {
            portasEscutadas.push_back(portaLocal(descritor));
        }
    }
    std::vector<Soquete> novos;
    for (const auto& [descritor, identidade] : soquetes) {
        // An accepted connection shares its listener's local port: with a listener on 8080, a new
        // socket on local port 8080 is dropped and one on 50000 is kept.
        if (std::find(antes_.begin(), antes_.end(), identidade) == antes_.end() &&
            tipoTcp(descritor) == Tcp::Conexao &&
            std::find(portasEscutadas.begin(), portasEscutadas.end(), portaLocal(descritor)) ==
                portasEscutadas.end()) {
            novos.emplace_back(descritor, identidade);
        }
    }
    return novos;
}

}  // namespace melkora::platform
