#pragma once

#include <ctime>
#include <string>

#include "platform/Regional.h"

namespace melkora::app {

// The About window's version line: "Versão: " + the short date, a blank and the long time of
// `modificacao` (the executable's modification time as local calendar time), with the last
// three characters of that date-and-time text removed (the seconds, under the usual long time
// format).
std::string TextoVersao(const std::tm& modificacao, const platform::Regional& regional);

}  // namespace melkora::app
