/*
 * Builds the environment array for a started program in one pass over `environ`, keeping pointers
 * to the existing strings instead of copying them.
 */
#include "platform/linux/AmbienteFilho.h"

#include <string_view>

extern char** environ;

namespace melkora::platform {

std::vector<char*> ambienteDoFilho() {
    constexpr std::string_view kPrefixoProprio = "MELKORA_";
    std::vector<char*> ambiente;
    // `environ` itself may be null, as after clearenv().
    for (char** variavel = environ; variavel != nullptr && *variavel != nullptr; ++variavel) {
        if (!std::string_view(*variavel).starts_with(kPrefixoProprio)) {
            ambiente.push_back(*variavel);
        }
    }
    ambiente.push_back(nullptr);
    return ambiente;
}

}  // namespace melkora::platform
