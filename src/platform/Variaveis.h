#pragma once

#include <optional>
#include <string>

// The process environment, as UTF-8 text.
namespace melkora::platform::variaveis {

// The value of the environment variable; nullopt when it is not set.
std::optional<std::string> ler(const std::string& nome);

}  // namespace melkora::platform::variaveis
