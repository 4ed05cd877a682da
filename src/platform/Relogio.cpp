/*
 * Reads the system clock, derives the local calendar date from that same reading, and waits by
 * putting the calling thread to sleep.
 */
#include "platform/Relogio.h"

#include <thread>

#include "platform/HoraLocal.h"

namespace melkora::platform {

std::chrono::system_clock::time_point RelogioSistema::agora() const {
    return std::chrono::system_clock::now();
}

std::chrono::year_month_day RelogioSistema::hoje() const {
    const std::tm local = horaLocal(agora());
    // std::tm counts years from 1900 and months from 0: tm_year 126 with tm_mon 11 is December
    // 2026.
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

void RelogioSistema::esperar(std::chrono::milliseconds duracao) {
    std::this_thread::sleep_for(duracao);
}

}  // namespace melkora::platform
