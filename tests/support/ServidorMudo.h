#pragma once

#include <cstdint>
#include <thread>

#include "platform/linux/Descritor.h"

namespace melkora::teste {

// A TCP server on 127.0.0.1 that never answers.
// - Calado: takes every connection and reads what comes, but never writes.
// - FilaCheia: takes no connection and its queue is full, so a client's connect gets no answer
//   at all (as from a host that drops the packets).
class ServidorMudo {
public:
    enum class Modo { Calado, FilaCheia };

    explicit ServidorMudo(Modo modo = Modo::Calado);
    ~ServidorMudo();
    ServidorMudo(const ServidorMudo&) = delete;
    ServidorMudo& operator=(const ServidorMudo&) = delete;

    std::uint16_t porta() const { return porta_; }

private:
    void executar();

    std::uint16_t porta_ = 0;
    platform::Descritor escuta_;
    platform::Descritor ocupante_;  // FilaCheia: the connection that fills the queue
    platform::Descritor despertar_;
    std::thread linha_;
};

}  // namespace melkora::teste
