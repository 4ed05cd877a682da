/*
 * Builds unusual files for exercising readers, and measures how a reader behaves on them. The
 * table pairs each special kind with a function that creates it at a given path, and the blocking
 * check can then run a reader on that path without hanging on a pipe. The sparse file and the
 * thread's read counter work together in the same way, showing how much of a huge file was
 * consumed. Setup failures surface as exceptions.
 */
#include "support/ArquivosIncomuns.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace melkora::teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void criarSoquete(const std::string& caminho) {
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    // The terminator must fit too: with a 108-byte sun_path, the longest path accepted has 107
    // bytes.
    if (caminho.size() >= sizeof endereco.sun_path) {
        throw std::runtime_error("caminho longo demais para um soquete: " + caminho);
    }
    std::memcpy(endereco.sun_path, caminho.c_str(), caminho.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0;
    // Closed before any throw so the descriptor does not leak; the name made by bind() stays on
    // disk.
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok) {
        throw std::runtime_error("não foi possível criar o soquete " + caminho);
    }
}

}  // namespace

const std::vector<ArquivoEspecial>& ArquivosIncomuns() {
    static const std::vector<ArquivoEspecial> especiais = {
        {"named pipe",
         [](const std::string& c) {
             if (::mkfifo(c.c_str(), 0666) != 0) {
                 throw std::runtime_error("mkfifo falhou: " + c);
             }
         }},
        {"link to /dev/null", [](const std::string& c) { fs::create_symlink("/dev/null", c); }},
        {"link to /dev/zero", [](const std::string& c) { fs::create_symlink("/dev/zero", c); }},
        {"socket", criarSoquete},
        {"folder", [](const std::string& c) { fs::create_directory(c); }},
    };
    return especiais;
}

std::string EscreverEsparso(const std::string& caminho, const std::string& inicio,
                            std::uintmax_t tamanho) {
    {
        std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
        arquivo << inicio;
        if (!arquivo) {
            throw std::runtime_error("não foi possível escrever " + caminho);
        }
    }
    // The stream is closed by now, so its buffered bytes are in the file. Growing it leaves a hole
    // that reads as zeros; a size below that of inicio cuts the text.
    fs::resize_file(caminho, tamanho);
    return caminho;
}

std::uint64_t BytesLidosPelaThread() {
    std::ifstream io("/proc/thread-self/io");
    for (std::string nome; io >> nome;) {
        std::uint64_t valor = 0;
        io >> valor;
        if (nome == "rchar:") {
            return valor;
        }
    }
    throw std::runtime_error("/proc/thread-self/io sem rchar");
}

bool Bloqueou(const std::string& caminho, const std::function<void()>& acao) {
    // Guards terminou. bloqueou is written by vigia alone and read after the join, so it needs no
    // lock of its own.
    std::mutex trava;
    std::condition_variable mudou;
    bool terminou = false;
    bool bloqueou = false;
    std::thread vigia([&] {
        std::unique_lock espera(trava);
        if (mudou.wait_for(espera, 5s, [&] { return terminou; })) {
            return;
        }
        bloqueou = true;
        // Repeated because acao may open the pipe again; each wait releases trava, letting parar
        // set terminou.
        while (!terminou) {
            // A writer's open() wakes a reader waiting in its own open().
            const int fd = ::open(caminho.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
            mudou.wait_for(espera, 100ms, [&] { return terminou; });
        }
    });
    const auto parar = [&] {
        {
            // The lock must be released before join(), or vigia could not retake it to finish.
            std::lock_guard guarda(trava);
            terminou = true;
        }
        mudou.notify_all();
        vigia.join();
    };
    try {
        acao();
    } catch (...) {
        // Destroying a thread that is still joinable ends the process, so vigia is joined before
        // the exception leaves.
        parar();
        throw;
    }
    parar();
    return bloqueou;
}

}  // namespace melkora::teste
