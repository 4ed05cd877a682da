#include "platform/Relogio.h"

#include <time.h>

#include <stdexcept>
#include <thread>

namespace melkora::platform {

std::chrono::system_clock::time_point RelogioSistema::agora() const {
    return std::chrono::system_clock::now();
}

std::chrono::year_month_day RelogioSistema::hoje() const {
    const std::time_t agoraC = std::chrono::system_clock::to_time_t(agora());
    std::tm local{};
    ::tzset();  // localtime_r alone never looks at the time zone again
    if (::localtime_r(&agoraC, &local) == nullptr) {
        throw std::runtime_error("Não foi possível obter a data local");
    }
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

void RelogioSistema::esperar(std::chrono::milliseconds duracao) {
    std::this_thread::sleep_for(duracao);
}

}  // namespace melkora::platform
