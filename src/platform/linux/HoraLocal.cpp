#include "platform/HoraLocal.h"

#include <time.h>

#include <stdexcept>

namespace melkora::platform {

std::tm horaLocal(std::chrono::system_clock::time_point instante) {
    const std::time_t segundos =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(instante));
    std::tm local{};
    ::tzset();  // localtime_r alone never looks at the time zone again
    if (::localtime_r(&segundos, &local) == nullptr) {
        throw std::runtime_error("Não foi possível converter a data para a hora local");
    }
    return local;
}

}  // namespace melkora::platform
