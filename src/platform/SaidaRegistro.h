#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The system's side of the log (platform/Registro.h): the file, the time stamp, the process id.
namespace melkora::platform::registro {

// The log file, opened for appending; never throws, and a file that cannot be opened or
// written is simply not written.
class SaidaRegistro {
public:
    explicit SaidaRegistro(std::string caminho) : caminho_(std::move(caminho)) {}
    ~SaidaRegistro() { fechar(); }
    SaidaRegistro(const SaidaRegistro&) = delete;
    SaidaRegistro& operator=(const SaidaRegistro&) = delete;

    // Opens or creates the file (private to the user); anything but a regular file is refused.
    void abrir();
    void fechar();
    bool aberta() const;
    // The file's size; nullopt when closed or unknown.
    std::optional<std::uint64_t> tamanho() const;
    // Closes the file, renames it to `destino` (replacing it) and opens a new one.
    void girarPara(const std::string& destino);
    void escrever(std::string_view linha);

private:
    std::string caminho_;
    std::intptr_t alca_ = -1;
};

// Local time with milliseconds and the offset: 2026-12-14T10:50:01.123-03:00.
std::string carimbo();
std::string idProcesso();
// "\n", or "\r\n" where that is how text files end their lines.
const char* fimDeLinha();
// One folder, private to the user where the system has such a thing; true when it exists.
bool criarPastaRegistro(const std::string& pasta);

}  // namespace melkora::platform::registro
