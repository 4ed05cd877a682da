#pragma once

#include <chrono>
#include <string>

namespace melkora::teste {

// Waits until the file holds `trecho`; the whole content at the end.
std::string EsperarTexto(const std::string& arquivo, const std::string& trecho,
                         std::chrono::milliseconds limite);

}  // namespace melkora::teste
