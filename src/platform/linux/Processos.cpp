#include "platform/Processos.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/Descritor.h"

namespace melkora::platform::processos {

namespace {

struct FecharPasta {
    void operator()(DIR* pasta) const { closedir(pasta); }
};

bool numerico(const char* nome) {
    if (*nome == '\0') {
        return false;
    }
    for (; *nome != '\0'; ++nome) {
        if (*nome < '0' || *nome > '9') {
            return false;
        }
    }
    return true;
}

// Target of the "exe" link, into `destino` (kept by the caller from one process to the next, so
// a walk allocates nothing per process). Other users' processes refuse it to an unprivileged
// reader, and kernel threads have none: both give the empty text.
std::string_view lerLink(int pasta, const char* nome, std::string& destino) {
    if (destino.size() < 4096) {
        destino.resize(4096);
    }
    for (;;) {
        const ssize_t lidos = readlinkat(pasta, nome, destino.data(), destino.size());
        if (lidos < 0) {
            return {};
        }
        if (static_cast<std::size_t>(lidos) < destino.size()) {
            return {destino.data(), static_cast<std::size_t>(lidos)};
        }
        if (destino.size() >= 65536) {
            return {};
        }
        destino.resize(destino.size() * 2);
    }
}

std::string lerLink(int pasta, const char* nome) {
    std::string destino;
    return std::string(lerLink(pasta, nome, destino));
}

std::string lerExecutavel(int pastaProcesso) {
    return lerLink(pastaProcesso, "exe");
}

// The command line up to its first NUL, read only as far as needed (argv[0] may hold blanks,
// as a Windows path of a program run under Wine does).
std::string lerPrimeiraPalavra(int pasta, const char* nome = "cmdline") {
    const Descritor arquivo(openat(pasta, nome, O_RDONLY | O_CLOEXEC));
    if (arquivo.get() < 0) {
        return {};
    }
    constexpr std::size_t kLimite = 65536;
    std::string palavra;
    char bloco[4096];
    while (palavra.size() < kLimite) {
        const ssize_t lidos = read(arquivo.get(), bloco, sizeof bloco);
        if (lidos <= 0) {
            break;
        }
        const auto* fim = static_cast<const char*>(std::memchr(bloco, '\0', lidos));
        if (fim != nullptr) {
            palavra.append(bloco, static_cast<std::size_t>(fim - bloco));
            break;
        }
        palavra.append(bloco, static_cast<std::size_t>(lidos));
    }
    return palavra;
}

// The entry's decimal id; -1 for any other name.
std::int64_t idProcesso(const char* nome) {
    if (!numerico(nome) || std::strlen(nome) > 18) {
        return -1;
    }
    return std::strtoll(nome, nullptr, 10);
}

}  // namespace

bool procurar(const std::function<Veredito(std::int64_t id, std::uint64_t marca,
                                           std::string_view executavel)>& porExecutavel,
              const std::function<bool(std::int64_t id, std::string_view primeiraPalavra)>&
                  porPrimeiraPalavra,
              std::int64_t* visitado) {
    const std::unique_ptr<DIR, FecharPasta> proc(opendir("/proc"));
    if (!proc) {
        return false;
    }
    const int raiz = dirfd(proc.get());
    std::string caminho;
    std::string destino;
    while (const dirent* entrada = readdir(proc.get())) {
        const std::int64_t id = idProcesso(entrada->d_name);
        if (id < 0) {
            continue;
        }
        if (visitado != nullptr) {
            *visitado = id;
        }
        // The link is read by its path: opening the process's folder first would double the
        // cost of the walk.
        caminho.assign(entrada->d_name).append("/exe");
        const std::string_view executavel = lerLink(raiz, caminho.c_str(), destino);
        // The mark is the inode number of the process's folder, which the listing gives for
        // free: a process that ends takes its inode along, and a new one under the same id gets
        // a new number. Its start time (field 22 of "stat") would cost more to read than the
        // command line it saves. 1 stands for a process that ended during the listing.
        const std::uint64_t marca = entrada->d_ino > 1 ? entrada->d_ino : 0;
        switch (porExecutavel(id, marca, executavel)) {
            case Veredito::Confere:
                return true;
            case Veredito::NaoConfere:
                break;
            case Veredito::VerPrimeiraPalavra:
                caminho.assign(entrada->d_name).append("/cmdline");
                if (porPrimeiraPalavra(id, lerPrimeiraPalavra(raiz, caminho.c_str()))) {
                    return true;
                }
                break;
        }
    }
    return false;
}

std::vector<Processo> listar() {
    std::vector<Processo> processos;
    const std::unique_ptr<DIR, FecharPasta> proc(opendir("/proc"));
    if (!proc) {
        return processos;
    }
    while (const dirent* entrada = readdir(proc.get())) {
        if (!numerico(entrada->d_name)) {
            continue;
        }
        const Descritor pasta(
            openat(dirfd(proc.get()), entrada->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (pasta.get() < 0) {
            continue;  // ended meanwhile
        }
        Processo processo{lerExecutavel(pasta.get()), lerPrimeiraPalavra(pasta.get())};
        if (!processo.executavel.empty() || !processo.primeiraPalavra.empty()) {
            processos.push_back(std::move(processo));
        }
    }
    return processos;
}

}  // namespace melkora::platform::processos
