#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace melkora::teste {

// A loopback TCP relay to a local port, to break links on purpose: cortar() resets every
// relayed connection at once, congelar() stops relaying while the sockets stay open (a link
// that went silent). New connections are relayed until then.
class ProxyTcp {
public:
    explicit ProxyTcp(std::uint16_t portaDestino);
    ~ProxyTcp();
    ProxyTcp(const ProxyTcp&) = delete;
    ProxyTcp& operator=(const ProxyTcp&) = delete;

    std::uint16_t porta() const { return porta_; }  // where it listens on 127.0.0.1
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

}  // namespace melkora::teste
