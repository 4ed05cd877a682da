#pragma once

#include <chrono>
#include <ctime>

namespace melkora::platform {

// The instant as the computer's local calendar time (time zone and daylight saving applied).
std::tm horaLocal(std::chrono::system_clock::time_point instante);

}  // namespace melkora::platform
