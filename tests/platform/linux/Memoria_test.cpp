#include "platform/Memoria.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace melkora::platform::memoria {
namespace {

// kB of the mappings whose path holds `trecho` and that are writable (or not): resident, or
// the process's own copies (`campo` "Anonymous:").
std::size_t ResidenteMapeamentos(const std::string& trecho, bool gravaveis,
                                 const std::string& campo = "Rss:") {
    std::ifstream smaps("/proc/self/smaps");
    std::size_t total = 0;
    bool conta = false;
    for (std::string linha; std::getline(smaps, linha);) {
        std::istringstream campos(linha);
        std::string primeiro;
        std::string segundo;  // the permissions of a mapping, the figure of a field
        campos >> primeiro >> segundo;
        if (primeiro.find('-') != std::string::npos && segundo.size() == 4) {
            conta = linha.find(trecho) != std::string::npos && (segundo[1] == 'w') == gravaveis;
        } else if (conta && primeiro == campo) {
            total += std::stoul(segundo);
        }
    }
    return total;
}

// Reads one byte of every page of the never-written segments of the object named `trecho`.
struct Leitura {
    const char* trecho;
    std::size_t paginas = 0;
    unsigned soma = 0;
};

int LerObjeto(dl_phdr_info* info, std::size_t, void* dados) {
    auto& leitura = *static_cast<Leitura*>(dados);
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, leitura.trecho) == nullptr) {
        return 0;
    }
    const std::size_t pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segmento = info->dlpi_phdr[i];
        if (segmento.p_type != PT_LOAD || (segmento.p_flags & PF_W) != 0) {
            continue;
        }
        const auto* bytes =
            reinterpret_cast<const volatile unsigned char*>(info->dlpi_addr + segmento.p_vaddr);
        for (std::size_t deslocamento = 0; deslocamento < segmento.p_memsz;
             deslocamento += pagina) {
            leitura.soma += bytes[deslocamento];
            ++leitura.paginas;
        }
    }
    return 1;
}

std::size_t ResidenteProcesso() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t paginas = 0;
    statm >> total >> paginas;
    return paginas * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Written at run time, in the data segment and in the constants the loader fills in.
int valorGlobal = 1;
const char* const kTabela[] = {"primeiro", "segundo", "terceiro"};
using Comprimento = std::size_t (*)(const char*);
Comprimento comprimento = &std::strlen;

TEST(Memoria, CodePagesOnlyTheStartUpReadLeaveAndComeBackWhenRunAgain) {
    // libstdc++'s code and constants, read through once as a start-up would have.
    Leitura leitura{"libstdc++"};
    ASSERT_EQ(::dl_iterate_phdr(LerObjeto, &leitura), 1);
    ASSERT_GT(leitura.paginas, 256u);
    const std::size_t lidos = ResidenteMapeamentos("libstdc++", false);
    // Its data and the constants the loader filled in (read-only now, yet its own copies).
    const std::size_t dadosAntes = ResidenteMapeamentos("libstdc++", true);
    const std::size_t copiasAntes = ResidenteMapeamentos("libstdc++", false, "Anonymous:");
    ASSERT_GT(lidos, 1024u);

    const Residente residente = devolverMemoriaOciosa();
    EXPECT_LT(ResidenteMapeamentos("libstdc++", false), lidos / 2);
    // What was written, by the loader or by the program, stays.
    EXPECT_EQ(ResidenteMapeamentos("libstdc++", true), dadosAntes);
    EXPECT_GT(copiasAntes, 0u);
    EXPECT_EQ(ResidenteMapeamentos("libstdc++", false, "Anonymous:"), copiasAntes);
    EXPECT_GT(residente.antes, residente.depois);
    EXPECT_GT(residente.depois, 0u);

    // The code runs again from the file.
    std::ostringstream texto;
    texto << std::string("valor ") << 42 << ' ' << 2.5;
    EXPECT_EQ(texto.str(), "valor 42 2.5");
    Leitura outra{"libstdc++"};
    ASSERT_EQ(::dl_iterate_phdr(LerObjeto, &outra), 1);
    EXPECT_EQ(outra.soma, leitura.soma);
}

TEST(Memoria, WhatTheProgramWroteStaysAsItWas) {
    valorGlobal = 7;
    comprimento = [](const char* texto) { return std::strlen(texto) + 100; };
    auto bloco = std::make_unique<std::string>(5000, 'x');
    // A library loaded while the program runs, as the database client is.
    void* biblioteca = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(biblioteca, nullptr) << ::dlerror();
    using Versao = const char* (*)();
    const auto versao = reinterpret_cast<Versao>(::dlsym(biblioteca, "zlibVersion"));
    ASSERT_NE(versao, nullptr);
    const std::string antes = versao();

    devolverMemoriaOciosa();

    EXPECT_EQ(valorGlobal, 7);
    EXPECT_EQ(comprimento("abc"), 103u);
    EXPECT_STREQ(kTabela[1], "segundo");
    EXPECT_EQ(*bloco, std::string(5000, 'x'));
    EXPECT_EQ(versao(), antes);
    ::dlclose(biblioteca);
}

TEST(Memoria, FreedHeapGoesBackWhileTheBlocksInUseKeepTheirBytes) {
    // Small blocks, so they come from the heap and not from mappings of their own; one in every
    // 256 stays, so no free stretch is at the heap's top where a free alone would give it back.
    constexpr std::size_t kBlocos = 32 * 1024;
    constexpr std::size_t kTamanho = 1000;
    std::vector<char*> blocos(kBlocos);
    for (std::size_t i = 0; i < kBlocos; ++i) {
        blocos[i] = static_cast<char*>(std::malloc(kTamanho));
        ASSERT_NE(blocos[i], nullptr);
        std::memset(blocos[i], static_cast<int>(i % 251), kTamanho);
    }
    for (std::size_t i = 0; i < kBlocos; ++i) {
        if (i % 256 != 255) {
            std::free(blocos[i]);
            blocos[i] = nullptr;
        }
    }
    const std::size_t antes = ResidenteProcesso();

    devolverMemoriaOciosa();

    // About 32 MB were freed; well over half of them leave.
    EXPECT_LT(ResidenteProcesso() + 16u * 1024 * 1024, antes);
    for (std::size_t i = 255; i < kBlocos; i += 256) {
        EXPECT_EQ(blocos[i][0], static_cast<char>(i % 251));
        EXPECT_EQ(blocos[i][kTamanho - 1], static_cast<char>(i % 251));
        std::free(blocos[i]);
    }
}

}  // namespace
}  // namespace melkora::platform::memoria
