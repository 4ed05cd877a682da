#pragma once

#include <functional>
#include <optional>
#include <string>

namespace melkora::teste {

// Runs `acao` in a child process whose root folder is `raiz` (and its working folder the new
// root), for rules that would otherwise reach the machine's root folder. Gives the child's exit
// code: `acao`'s result, 125 when it threw, 128 + the signal that killed it. nullopt when the child
// could not change its root (neither privilege nor user namespaces).
std::optional<int> ExecutarComRaiz(const std::string& raiz, const std::function<int()>& acao);

}  // namespace melkora::teste
