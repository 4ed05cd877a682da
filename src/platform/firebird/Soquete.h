#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Internal to the Firebird layer: the TCP link of a remote attachment. The client library puts
// no time limit on calls over an established attachment (its connect time-out covers only the
// attach), so a link that went silent would block a call for hours.
namespace melkora::fb {

class Soquete {
public:
    Soquete(int descritor, std::string identidade)
        : descritor_(descritor), identidade_(std::move(identidade)) {}

    // TCP keepalive and a limit on unacknowledged data: a link that is gone (no answer at TCP
    // level) fails the waiting call within about half a minute.
    void detectarQueda() const noexcept;
    // Shuts the socket down, so a call blocked on it fails at once.
    void interromper() const noexcept;

private:
    bool mesmoSoquete() const;

    int descritor_;
    std::string identidade_;  // the kernel's name for the socket, to tell a reused descriptor
};

// The TCP sockets that the process opened between construction and novos().
class SoquetesAbertos {
public:
    SoquetesAbertos();
    std::vector<Soquete> novos() const;

private:
    std::vector<std::string> antes_;
};

// While alive, watches the clock: once `limite` has passed, interrupts the sockets, so calls
// still waiting for the server fail instead of blocking (a server that stopped answering while
// its TCP link stays up).
class LimiteDeEspera {
public:
    LimiteDeEspera(std::vector<Soquete> soquetes, std::chrono::seconds limite);
    ~LimiteDeEspera();
    LimiteDeEspera(const LimiteDeEspera&) = delete;
    LimiteDeEspera& operator=(const LimiteDeEspera&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable sinal_;
    bool terminado_ = false;
    std::thread vigia_;
};

}  // namespace melkora::fb
