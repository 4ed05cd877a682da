#pragma once

#include <string>

namespace melkora::common {

// True when a process of the machine, of any user, runs a program of that file name (ASCII
// letters compared without case), as its executable or as the first word of its command line;
// either may be a Windows path (a program run under Wine).
bool ProcessoEmExecucao(const std::string& nome);

}  // namespace melkora::common
