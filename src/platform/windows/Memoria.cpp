#include "platform/Memoria.h"

#include <windows.h>

#include <psapi.h>

namespace melkora::platform::memoria {

namespace {

std::size_t residente() {
    PROCESS_MEMORY_COUNTERS contadores{};
    contadores.cb = sizeof(contadores);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &contadores, sizeof(contadores))) {
        return 0;
    }
    return contadores.WorkingSetSize;
}

}  // namespace

Residente devolverMemoriaOciosa() {
    Residente resultado;
    resultado.antes = residente();
    ::HeapCompact(::GetProcessHeap(), 0);
    // What Windows does to a program whose window is minimised: the pages leave the working set
    // and come back on their next touch.
    ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1),
                               static_cast<SIZE_T>(-1));
    resultado.depois = residente();
    return resultado;
}

}  // namespace melkora::platform::memoria
