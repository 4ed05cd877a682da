#pragma once

#include <string>
#include <string_view>

namespace melkora::fb {

bool utf8Valido(std::string_view bytes);
// Each byte read as a Windows-1252 character, written as UTF-8.
std::string deWindows1252(std::string_view bytes);
// Text as the server sends it (no character set is asked for): valid UTF-8 is kept as it is,
// anything else was stored by Windows programs and is read as Windows-1252.
std::string textoDoBanco(std::string_view bytes);

}  // namespace melkora::fb
