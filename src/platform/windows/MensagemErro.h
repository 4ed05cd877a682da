#pragma once

#include <windows.h>

#include <string>

namespace melkora::platform::windows {

// What an error code (GetLastError(), WinHTTP's) means, one line ending in "(erro N)": our
// words for the errors the program meets, else the system's text with its inserts left out.
std::string mensagemErro(DWORD codigo);

}  // namespace melkora::platform::windows
