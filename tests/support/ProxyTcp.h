#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace melkora::teste {

// A TCP relay on 127.0.0.1 between a client and a server on loopback, which a test can cut to
// break every connection through it at once, or freeze to make the server seem to stop
// answering while every TCP link stays up.
class ProxyTcp {
public:
    explicit ProxyTcp(std::uint16_t portaDestino);
    ~ProxyTcp();
    ProxyTcp(const ProxyTcp&) = delete;
    ProxyTcp& operator=(const ProxyTcp&) = delete;

    std::uint16_t porta() const { return porta_; }

    enum class Corte {
        Fim,    // both sides get an orderly end of stream
        Reset,  // both sides get a reset
    };
    // Closes every relayed connection and stops listening, so new connections are refused.
    // Returns when done.
    void cortar(Corte corte);

    // Relays nothing more, either way; connections stay open and new ones are still taken.
    void congelar();
    // Relays until the server has answered once (on any connection), then freezes: a server
    // that hangs in the middle of an attach.
    void congelarAposResposta() { aposResposta_ = true; }
    // Holds every block this long before passing it on, each way: a link with that latency
    // (one relay thread, so blocks of all connections wait in turn).
    void retardar(std::chrono::microseconds retardo) { retardo_ = retardo.count(); }

private:
    void executar();

    int escuta_ = -1;
    int despertar_[2] = {-1, -1};
    std::uint16_t portaDestino_;
    std::uint16_t porta_ = 0;
    std::atomic<int> corte_{-1};
    std::atomic<bool> cortado_{false};
    std::atomic<bool> congelado_{false};
    std::atomic<bool> aposResposta_{false};
    std::atomic<std::int64_t> retardo_{0};
    std::thread linha_;
};

}  // namespace melkora::teste
