#include "platform/Memoria.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace melkora::platform::memoria {

namespace {

std::size_t residente() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t paginas = 0;
    if (!(statm >> total >> paginas)) {
        return 0;
    }
    return paginas * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A library with relocations in its code had those pages written by the loader: they are the
// process's own copy, and dropping them would bring back the file's bytes.
bool escreveuNoCodigo(const dl_phdr_info& info) {
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segmento = info.dlpi_phdr[i];
        if (segmento.p_type != PT_DYNAMIC) {
            continue;
        }
        const auto* item = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + segmento.p_vaddr);
        for (; item->d_tag != DT_NULL; ++item) {
            if (item->d_tag == DT_TEXTREL ||
                (item->d_tag == DT_FLAGS && (item->d_un.d_val & DF_TEXTREL) != 0)) {
                return true;
            }
        }
    }
    return false;
}

// A loaded object's segments that are never written: code, constants, the ELF headers.
struct Objeto {
    std::string nome;
    ElfW(Addr) base = 0;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> trechos;
};

struct Percurso {
    std::uintptr_t pagina = 0;
    std::uintptr_t vdso = 0;
    std::vector<Objeto> objetos;
};

int anotarObjeto(dl_phdr_info* info, std::size_t, void* dados) {
    auto& percurso = *static_cast<Percurso*>(dados);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segmento = info->dlpi_phdr[i];
        const std::uintptr_t inicio = info->dlpi_addr + segmento.p_vaddr;
        if (segmento.p_type == PT_LOAD && percurso.vdso >= inicio &&
            percurso.vdso < inicio + segmento.p_memsz) {
            return 0;  // the kernel's own page, no file behind it
        }
    }
    if (escreveuNoCodigo(*info)) {
        return 0;
    }
    Objeto objeto{info->dlpi_name != nullptr ? info->dlpi_name : "", info->dlpi_addr, {}};
    // The pages at a segment's ends are left alone: a writable neighbour may share them.
    const std::uintptr_t mascara = percurso.pagina - 1;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segmento = info->dlpi_phdr[i];
        if (segmento.p_type != PT_LOAD || (segmento.p_flags & PF_W) != 0) {
            continue;
        }
        const std::uintptr_t inicio = (info->dlpi_addr + segmento.p_vaddr + mascara) & ~mascara;
        const std::uintptr_t fim =
            (info->dlpi_addr + segmento.p_vaddr + segmento.p_memsz) & ~mascara;
        if (fim > inicio) {
            objeto.trechos.emplace_back(inicio, fim);
        }
    }
    if (!objeto.trechos.empty()) {
        percurso.objetos.push_back(std::move(objeto));
    }
    return 0;
}

// Held while its pages go, so that no other thread unloads it meanwhile; an object that was
// unloaded (or loaded again elsewhere) since the walk is passed over.
void devolverObjeto(const Objeto& objeto) {
    void* alca =
        ::dlopen(objeto.nome.empty() ? nullptr : objeto.nome.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (alca == nullptr) {
        return;
    }
    link_map* mapa = nullptr;
    if (::dlinfo(alca, RTLD_DI_LINKMAP, &mapa) == 0 && mapa != nullptr &&
        mapa->l_addr == objeto.base) {
        for (const auto& [inicio, fim] : objeto.trechos) {
            // Clean pages of a private file mapping: the next touch reads them from the file.
            ::madvise(reinterpret_cast<void*>(inicio), fim - inicio, MADV_DONTNEED);
        }
    }
    ::dlclose(alca);
}

}  // namespace

Residente devolverMemoriaOciosa() {
    Residente resultado;
    resultado.antes = residente();
    // Every arena, the free pages amid used blocks too.
    ::malloc_trim(0);
    Percurso percurso{static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)),
                      static_cast<std::uintptr_t>(::getauxval(AT_SYSINFO_EHDR)),
                      {}};
    ::dl_iterate_phdr(anotarObjeto, &percurso);
    for (const Objeto& objeto : percurso.objetos) {
        devolverObjeto(objeto);
    }
    resultado.depois = residente();
    return resultado;
}

}  // namespace melkora::platform::memoria
