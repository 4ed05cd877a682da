#pragma once

#include <string>
#include <string_view>

namespace melkora::platform::texto {

// UTF-8 text as the desktop's own programs read a plain text file: the system's default 8-bit
// code page, no byte-order mark. Linux has no such code page and keeps UTF-8. Windows takes the
// system's ANSI code page (not the process's, which the manifest makes UTF-8); a character that
// the code page lacks becomes the system's best fit, "?" when there is none.
std::string paraPaginaSistema(std::string_view utf8);

}  // namespace melkora::platform::texto
