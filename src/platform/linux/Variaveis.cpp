/*
 * Reads an environment variable; an unset one gives nullopt, a set but empty one an empty string.
 */
#include "platform/Variaveis.h"

#include <cstdlib>

namespace melkora::platform::variaveis {

std::optional<std::string> ler(const std::string& nome) {
    const char* valor = std::getenv(nome.c_str());
    if (valor == nullptr) {
        return std::nullopt;
    }
    return std::string(valor);
}

}  // namespace melkora::platform::variaveis
