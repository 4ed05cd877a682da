#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// What a process's executable alone tells a search.
enum class Veredito {
    Confere,            // the process is one of those sought: the walk ends
    NaoConfere,         // it is not: the next process
    VerPrimeiraPalavra  // undecided: the first word of its command line is read
};

// One walk over the processes of the machine, of all users, in the system's order, reading as
// little as it can. `porExecutavel` gets each process's id, its mark and its executable's path
// (empty when it cannot be read); only when it answers VerPrimeiraPalavra is the command line
// read and `porPrimeiraPalavra` asked (with the empty text when there is none). The mark tells
// the process from a later one under the same id (ids are reused); 0 when the system offers
// none worth its cost. True as soon as one process matched (the rest are not visited); false
// after a whole walk without a match, or when the list cannot be read. `visitado`, when given,
// gets the last process id looked at.
bool procurar(const std::function<Veredito(std::int64_t id, std::uint64_t marca,
                                           std::string_view executavel)>& porExecutavel,
              const std::function<bool(std::int64_t id, std::string_view primeiraPalavra)>&
                  porPrimeiraPalavra,
              std::int64_t* visitado = nullptr);

}  // namespace melkora::platform::processos
