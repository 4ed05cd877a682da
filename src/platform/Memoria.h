#pragma once

#include <cstddef>

namespace melkora::platform::memoria {

// The process's resident memory in bytes, before and after a give-back; 0 where the system
// does not say.
struct Residente {
    std::size_t antes = 0;
    std::size_t depois = 0;
};

// Gives the system back what the start-up left resident and the idle program does not use: free
// heap, and pages of code and constant data that only the start-up ran through (they come back
// from the files, as the system would page them in, when something runs them again). Nothing
// the program holds changes; it may run at once, on any thread.
Residente devolverMemoriaOciosa();

}  // namespace melkora::platform::memoria
