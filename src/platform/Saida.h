#pragma once

#include <string_view>

// Standard output and standard error for the people at a terminal (--help, --version,
// --verificar): UTF-8 text with "\n" line ends. Where the stream is a Windows console, the text
// goes to it as UTF-16 (WriteConsoleW), so it reads right whatever the console's code page;
// anywhere else (a file, a pipe, a Linux terminal) the UTF-8 bytes go as they are.
namespace melkora::platform::saida {

// True when all of it was written and flushed.
bool escrever(std::string_view texto);
bool escreverErro(std::string_view texto);

}  // namespace melkora::platform::saida
