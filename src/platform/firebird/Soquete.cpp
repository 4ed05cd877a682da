/*
 * Finds the TCP sockets that appeared in this process since a snapshot and breaks them when a call
 * waits too long. Enlace runs a watchdog thread: the outermost Espera arms it with a deadline and
 * disarms it on destruction, and once the deadline passes the thread cuts the link, repeating
 * until disarmed. The deadline, the flags and the attachment's sockets are shared with that thread
 * under mutex_. Outside Linux the socket functions do nothing, so there only an abort callback can
 * end a waiting call.
 */
#include "platform/firebird/Soquete.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#ifdef __linux__
#include <arpa/inet.h>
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
    // readlink writes no terminator, so the text is built from the returned length.
    std::string texto(alvo, static_cast<std::size_t>(tamanho));
    return texto.rfind("socket:", 0) == 0 ? texto : "";
}

std::vector<std::pair<int, std::string>> soquetesDoProcesso() {
    std::vector<std::pair<int, std::string>> soquetes;
    std::error_code erro;
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entrada : std::filesystem::directory_iterator("/proc/self/fd", erro)) {
        int descritor = -1;
        try {
            descritor = std::stoi(entrada.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        std::string identidade = identidadeDoDescritor(descritor);
        // Files, pipes and the directory being listed have an empty identity and are left out.
        if (!identidade.empty()) {
            soquetes.emplace_back(descritor, std::move(identidade));
        }
    }
    return soquetes;
}

enum class Tcp { Nao, Escuta, Conexao };

// A failed query yields -1, which matches no type or family, so a descriptor closed in the
// meantime is reported as Nao.
Tcp tipoTcp(int descritor) {
    auto opcao = [descritor](int nome) {
        int valor = -1;
        socklen_t tamanho = sizeof valor;
        return getsockopt(descritor, SOL_SOCKET, nome, &valor, &tamanho) == 0 ? valor : -1;
    };
    const int familia = opcao(SO_DOMAIN);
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

// The kernel hands a closed descriptor's number to the next file opened. Comparing the identity
// again before each use keeps options and shutdowns away from a stranger that took the number.
bool Soquete::mesmoSoquete() const {
    return identidadeDoDescritor(descritor_) == identidade_;
}

void Soquete::detectarQueda() const noexcept {
    if (!mesmoSoquete()) {
        return;
    }
    // Probing starts after 20 s of silence and repeats every 5 s. On Linux the user time-out,
    // 30000 ms, overrides the probe count when deciding to drop the link, and it also covers sent
    // data that is never acknowledged.
    opcaoTcp(descritor_, SOL_SOCKET, SO_KEEPALIVE, 1);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPIDLE, 20);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPINTVL, 5);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_KEEPCNT, 3);
    opcaoTcp(descritor_, IPPROTO_TCP, TCP_USER_TIMEOUT, 30000);
}

void Soquete::interromper() const noexcept {
    if (mesmoSoquete()) {
        // Shutdown rather than close: the descriptor still belongs to the client library, and
        // closing it here would free its number for reuse while the library goes on using it.
        shutdown(descritor_, SHUT_RDWR);
    }
}

SoquetesAbertos::SoquetesAbertos() {
    for (auto& [descritor, identidade] : soquetesDoProcesso()) {
        // Only identities are kept. A socket that later reuses an old number has another inode and
        // so still counts as new.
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
        // An accepted socket shares its listener's local port: with a listener on 3050, the
        // accepted end is also on 3050 and is skipped, while the connecting end has a port of its
        // own and is kept.
        if (std::find(antes_.begin(), antes_.end(), identidade) == antes_.end() &&
            tipoTcp(descritor) == Tcp::Conexao &&
            std::find(portasEscutadas.begin(), portasEscutadas.end(), portaLocal(descritor)) ==
                portasEscutadas.end()) {
            novos.emplace_back(descritor, identidade);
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

// Enlace

namespace {

// How often a cut is repeated while the call still waits: an attach that gives up one address
// may go on to the next one with a new socket.
constexpr std::chrono::milliseconds kRepeticaoCorte{250};

}  // namespace

Enlace::Enlace(std::chrono::milliseconds limite) : limite_(limite) {
    try {
        vigia_ = std::thread([this] { vigiar(); });
    } catch (const std::system_error&) {
        // no thread to spare: calls go on without a limit
    }
}

Enlace::~Enlace() {
    // Not joinable means the thread never started; Espera makes the same test before arming.
    if (!vigia_.joinable()) {
        return;
    }
    {
        std::lock_guard trava(mutex_);
        // Set under the mutex, so the watchdog cannot miss it between testing the flag and going
        // to sleep.
        terminado_ = true;
    }
    sinal_.notify_one();
    // A cut in progress is waited for, so the abort callback has to return for destruction to
    // finish.
    vigia_.join();
}

// Called once the attach succeeded. It fixes the set of sockets and the abort callback that later
// cuts use; until then each cut looks for new sockets itself.
void Enlace::anexado(std::function<void()> abortar) {
    std::vector<Soquete> soquetes = antes_.novos();
    for (const Soquete& soquete : soquetes) {
        soquete.detectarQueda();
    }
    std::lock_guard trava(mutex_);
    soquetes_ = std::move(soquetes);
    abortar_ = std::move(abortar);
    anexado_ = true;
}

void Enlace::armar(std::chrono::milliseconds limite) {
    bool acordar = false;
    {
        std::lock_guard trava(mutex_);
        armado_ = true;
        prazo_ = std::chrono::steady_clock::now() + limite;
        // An idle watchdog waits for time_point::max(), so any deadline wakes it. If it sleeps
        // until second 30 and the new deadline is second 50, no signal is sent.
        acordar = prazo_ < aguardado_;
    }
    // A watchdog asleep until an earlier deadline wakes by itself and finds this one.
    if (acordar) {
        sinal_.notify_one();
    }
}

// No signal is needed: a watchdog still asleep sees the cleared flag when its old deadline comes,
// and does not cut.
void Enlace::desarmar() {
    std::lock_guard trava(mutex_);
    armado_ = false;
}

void Enlace::vigiar() {
    std::unique_lock trava(mutex_);
    while (!terminado_) {
        if (!armado_) {
            aguardado_ = std::chrono::steady_clock::time_point::max();
            sinal_.wait(trava);
            continue;
        }
        aguardado_ = prazo_;
        // False means that time ran out with the same deadline still armed, the one case that
        // leads to a cut. A changed deadline, a disarm or the end of the object goes back to the
        // top of the loop.
        const bool mudou = sinal_.wait_until(
            trava, aguardado_, [&] { return terminado_ || !armado_ || prazo_ != aguardado_; });
        if (mudou) {
            continue;
        }
        // Set before unlocking, so a deadline armed during the cut is not overwritten afterwards.
        prazo_ = std::chrono::steady_clock::now() + kRepeticaoCorte;
        // Cut without the lock: a client's abort may wait for the call it aborts, whose end
        // disarms the watchdog under this lock.
        const bool anexado = anexado_;
        std::function<void()> abortar = abortar_;
        std::vector<Soquete> soquetes = soquetes_;
        trava.unlock();
        cortar(anexado, abortar, std::move(soquetes));
        trava.lock();
    }
}

// With an attachment and a callback, only the callback runs and the sockets stay untouched. The
// callback must not throw, since noexcept would end the program.
void Enlace::cortar(bool anexado, const std::function<void()>& abortar,
                    std::vector<Soquete> soquetes) noexcept {
    cortado_ = true;
    if (anexado && abortar) {
        abortar();
        return;
    }
    if (!anexado) {
        try {
            soquetes = antes_.novos();
        } catch (const std::exception&) {
            return;  // tried again shortly
        }
    }
    for (const Soquete& soquete : soquetes) {
        soquete.interromper();
    }
}

Enlace::Espera::Espera(Enlace* enlace)
    : Espera(enlace, enlace != nullptr ? enlace->limite_ : std::chrono::milliseconds{}) {}

Enlace::Espera::Espera(Enlace* enlace, std::chrono::milliseconds limite) : enlace_(enlace) {
    // Nested waits only count. With 30 s outside and 60 s inside, the deadline stays at 30 s,
    // because just the instance that finds the depth at zero arms.
    if (enlace_ != nullptr && enlace_->profundidade_++ == 0 && enlace_->vigia_.joinable()) {
        enlace_->armar(limite);
        armou_ = true;
    }
}

Enlace::Espera::~Espera() {
    if (enlace_ == nullptr) {
        return;
    }
    --enlace_->profundidade_;
    // An inner wait must not disarm, or the rest of the outer call would run without a limit.
    if (armou_) {
        enlace_->desarmar();
    }
}

}  // namespace melkora::fb
