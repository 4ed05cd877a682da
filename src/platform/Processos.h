#pragma once

#include <string>
#include <vector>

// The running processes of the machine.
namespace melkora::platform::processos {

// What names the program of one process.
struct Processo {
    std::string executavel;       // path of its executable; empty when it cannot be read
    std::string primeiraPalavra;  // first word of its command line; empty when there is none
};

// Every process of the machine, of all users, in the system's order. Processes that end during
// the scan and kernel threads (no executable, no command line) are left out. Empty when the
// list cannot be read.
std::vector<Processo> listar();

}  // namespace melkora::platform::processos
