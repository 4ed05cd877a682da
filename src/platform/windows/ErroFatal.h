#pragma once

#include <string>

namespace melkora::platform::windows {

// A fatal error that no window of the program can show any more (or yet): the error box
// titled "melkora Assistente", also on standard error ("title: text") and in the log. Returns
// when the user closes it, at once where the desktop has no room for a box.
void mostrarErroFatal(const std::string& texto);

}  // namespace melkora::platform::windows
