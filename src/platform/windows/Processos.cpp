#include "platform/Processos.h"

#include <windows.h>

#include <tlhelp32.h>

#include "platform/windows/Alca.h"
#include "platform/windows/TextoLargo.h"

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

// The snapshot names only the executable file; a process it leaves undecided has no command
// line to offer, so its first word is the empty text, and nothing about it is worth keeping
// between walks (no mark).
bool procurar(const std::function<Veredito(std::int64_t id, std::uint64_t marca,
                                           std::string_view executavel)>& porExecutavel,
              const std::function<bool(std::int64_t id, std::string_view primeiraPalavra)>&
                  porPrimeiraPalavra,
              std::int64_t* visitado) {
    const windows::Alca instantaneo(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantaneo) {
        return false;
    }
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof entrada;
    for (BOOL ha = ::Process32FirstW(instantaneo.get(), &entrada); ha;
         ha = ::Process32NextW(instantaneo.get(), &entrada)) {
        const std::int64_t id = entrada.th32ProcessID;
        if (visitado != nullptr) {
            *visitado = id;
        }
        const std::string nome = windows::utf8(entrada.szExeFile);
        const Veredito veredito = porExecutavel(id, 0, nome);
        if (veredito == Veredito::Confere ||
            (veredito == Veredito::VerPrimeiraPalavra && porPrimeiraPalavra(id, ""))) {
            return true;
        }
    }
    return false;
}

}  // namespace melkora::platform::processos
