#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The system's side of the log (platform/Registro.h): the file, the time stamp, the process id.
namespace melkora::platform::registro {

// The log file. Several processes of the program write it (a self-check beside the running
// program): each line opens the file, appends and closes it again, so that once one of them has
// turned the file every process writes the new one, and no one holds the turned one. Never
// throws; a file that cannot be opened or written is simply not written.
class SaidaRegistro {
public:
    explicit SaidaRegistro(std::string caminho) : caminho_(std::move(caminho)) {}

    // Tries the file: creates it when missing (private to the user); anything but a regular
    // file is refused. The answer of aberta() until the next line.
    void abrir();
    // The last open succeeded.
    bool aberta() const { return aberta_; }
    // Size of the file under the name now; nullopt when there is none or it is unknown.
    std::optional<std::uint64_t> tamanho() const;
    // Renames the file to `destino` (replacing it); the next line starts a new file.
    void girarPara(const std::string& destino);
    void escrever(std::string_view linha);

    // Held, across processes, while a turn is decided and made, so that one process turns the
    // file and the others find the new one. Waits about a second at most (a process stopped
    // while holding it must not stop the others' logs); obtida() tells whether it was had.
    class Trava {
    public:
        explicit Trava(const std::string& caminho);
        ~Trava();
        Trava(const Trava&) = delete;
        Trava& operator=(const Trava&) = delete;
        bool obtida() const { return obtida_; }

    private:
        std::intptr_t alca_ = -1;
        bool obtida_ = false;
    };

private:
    std::string caminho_;
    bool aberta_ = false;
};

// Local time with milliseconds and the offset: 2026-12-14T10:50:01.123-03:00.
std::string carimbo();
std::string idProcesso();
// "\n", or "\r\n" where that is how text files end their lines.
const char* fimDeLinha();
// One folder, private to the user where the system has such a thing; true when it exists.
bool criarPastaRegistro(const std::string& pasta);

}  // namespace melkora::platform::registro
