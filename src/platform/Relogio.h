#pragma once

#include <chrono>

namespace melkora::platform {

// The computer's clock and the blocking wait, behind a seam so tests can set "today" and see
// waits without spending them.
class Relogio {
public:
    virtual ~Relogio() = default;
    virtual std::chrono::system_clock::time_point agora() const = 0;
    // Local calendar date of the computer.
    virtual std::chrono::year_month_day hoje() const = 0;
    // Blocks the calling (GUI) thread.
    virtual void esperar(std::chrono::milliseconds duracao) = 0;
};

class RelogioSistema : public Relogio {
public:
    std::chrono::system_clock::time_point agora() const override;
    std::chrono::year_month_day hoje() const override;
    void esperar(std::chrono::milliseconds duracao) override;
};

}  // namespace melkora::platform
