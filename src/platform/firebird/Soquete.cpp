#include "platform/firebird/Soquete.h"

#include <algorithm>
#include <system_error>
#include <utility>

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace melkora::fb {

#ifdef __linux__

namespace {

// "socket:[inode]" for a socket descriptor, "" for anything else.
std::string identidadeDoDescritor(int descritor) {
    const std::string caminho = "/proc/self/fd/" + std::to_string(descritor);
    char alvo[128];
    const ssize_t tamanho = readlink(caminho.c_str(), alvo, sizeof alvo - 1);
    if (tamanho <= 0) {
        return "";
    }
    std::string texto(alvo, static_cast<std::size_t>(tamanho));
    return texto.rfind("socket:", 0) == 0 ? texto : "";
}

std::vector<std::pair<int, std::string>> soquetesDoProcesso() {
    std::vector<std::pair<int, std::string>> soquetes;
    std::error_code erro;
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

bool conexaoTcp(int descritor) {
    int tipo = 0;
    socklen_t tamanho = sizeof tipo;
    sockaddr_storage endereco{};
    socklen_t tamanhoEndereco = sizeof endereco;
    return getsockopt(descritor, SOL_SOCKET, SO_TYPE, &tipo, &tamanho) == 0 &&
           tipo == SOCK_STREAM &&
           getpeername(descritor, reinterpret_cast<sockaddr*>(&endereco), &tamanhoEndereco) == 0 &&
           (endereco.ss_family == AF_INET || endereco.ss_family == AF_INET6);
}

void opcaoTcp(int descritor, int nivel, int opcao, int valor) {
    setsockopt(descritor, nivel, opcao, &valor, sizeof valor);
}

}  // namespace

bool Soquete::mesmoSoquete() const {
    return identidadeDoDescritor(descritor_) == identidade_;
}

void Soquete::detectarQueda() const noexcept {
    if (!mesmoSoquete()) {
        return;
    }
    opcaoTcp(descritor_, SOL_SOCKET, SO_KEEPALIVE, 1);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPIDLE, 20);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPINTVL, 5);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPCNT, 3);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_USER_TIMEOUT, 30000);
}

void Soquete::interromper() const noexcept {
    if (mesmoSoquete()) {
        shutdown(descritor_, SHUT_RDWR);
    }
}

SoquetesAbertos::SoquetesAbertos() {
    for (auto& [descritor, identidade] : soquetesDoProcesso()) {
        antes_.push_back(std::move(identidade));
    }
}

std::vector<Soquete> SoquetesAbertos::novos() const {
    std::vector<Soquete> novos;
    for (auto& [descritor, identidade] : soquetesDoProcesso()) {
        if (std::find(antes_.begin(), antes_.end(), identidade) == antes_.end() &&
            conexaoTcp(descritor)) {
            novos.emplace_back(descritor, std::move(identidade));
        }
    }
    return novos;
}

#else

bool Soquete::mesmoSoquete() const {
    return false;
}
void Soquete::detectarQueda() const noexcept {}
void Soquete::interromper() const noexcept {}
SoquetesAbertos::SoquetesAbertos() = default;
std::vector<Soquete> SoquetesAbertos::novos() const {
    return {};
}

#endif

LimiteDeEspera::LimiteDeEspera(std::vector<Soquete> soquetes, std::chrono::seconds limite) {
    if (soquetes.empty()) {
        return;
    }
    try {
        vigia_ = std::thread([this, soquetes = std::move(soquetes), limite] {
            std::unique_lock trava(mutex_);
            if (!sinal_.wait_for(trava, limite, [this] { return terminado_; })) {
                for (const Soquete& soquete : soquetes) {
                    soquete.interromper();
                }
            }
        });
    } catch (const std::system_error&) {
        // no thread to spare: the close goes on without a limit
    }
}

LimiteDeEspera::~LimiteDeEspera() {
    if (!vigia_.joinable()) {
        return;
    }
    {
        std::lock_guard trava(mutex_);
        terminado_ = true;
    }
    sinal_.notify_one();
    vigia_.join();
}

}  // namespace melkora::fb
