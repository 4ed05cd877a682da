#pragma once

#include <string>
#include <string_view>

namespace melkora::platform::windows {

// A date or time picture of Windows' regional settings ("dd/MM/yyyy", "h:mm:ss tt") as a
// strftime pattern. Letters without a leading zero use the C library's "#" flag; text in single
// quotes is taken literally; the era ("g") and letters unknown to the pictures are left out.
std::string formatoStrftime(std::string_view figura);

}  // namespace melkora::platform::windows
