#pragma once

#include <vector>

namespace melkora::platform {

// The environment of a program we start: ours without the variables whose names start with
// "MELKORA_" (our own settings, the database password among them). The entries borrow from
// `environ`, ended by a null pointer: use them at once, before the environment changes.
std::vector<char*> ambienteDoFilho();

}  // namespace melkora::platform
