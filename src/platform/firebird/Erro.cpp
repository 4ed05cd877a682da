#include "platform/firebird/Erro.h"

#include <algorithm>
#include <utility>

namespace melkora::fb {

Erro::Erro(const std::string& mensagem, std::vector<std::intptr_t> codigos, std::string classe)
    : std::runtime_error(mensagem), codigos_(std::move(codigos)), classe_(std::move(classe)) {}

bool Erro::contem(std::intptr_t codigo) const {
    return std::find(codigos_.begin(), codigos_.end(), codigo) != codigos_.end();
}

}  // namespace melkora::fb
