#include "platform/Processos.h"

#include <windows.h>

#include <tlhelp32.h>

#include "platform/windows/Largo.h"

namespace melkora::platform::processos {

// Toolhelp32 names each process by its executable's file name (no folder, at most 260
// characters), for every session and user.
std::vector<Processo> listar() {
    std::vector<Processo> processos;
    const windows::Alca instantaneo(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantaneo) {
        return processos;
    }
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof entrada;
    for (BOOL ha = ::Process32FirstW(instantaneo.get(), &entrada); ha;
         ha = ::Process32NextW(instantaneo.get(), &entrada)) {
        std::string nome = windows::utf8(entrada.szExeFile);
        if (!nome.empty()) {
            processos.push_back(Processo{std::move(nome), {}});
        }
    }
    return processos;
}

}  // namespace melkora::platform::processos
