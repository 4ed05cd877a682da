#pragma once

#include <chrono>
#include <string>

#include "platform/Regional.h"

namespace melkora::app {

// The About window's version line: "Versão: " + the short date, a blank and the long time of
// `modificacao` (the executable's local modification time), with the last three characters of
// that date-and-time text removed (the seconds, under the usual long time format).
std::string TextoVersao(std::chrono::local_seconds modificacao, const platform::Regional& regional);

}  // namespace melkora::app
