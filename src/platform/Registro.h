#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The program's log: timestamped lines appended to "melkoraAssistente.log" in the user's state
// folder, for the people who support the program. One log per process: the entry opens it and
// every part of the program writes to it through registrar(). Writing never throws and never
// stops the program; without an open log (tests) the lines go nowhere.
namespace melkora::platform::registro {

enum class Nivel { Erro = 0, Aviso = 1, Info = 2, Detalhe = 3 };

// "erro", "aviso", "info", "detalhe" (letter case ignored); nullopt for anything else.
std::optional<Nivel> nivelDeTexto(std::string_view texto);

// Appends one line when the log is open and takes this level.
void registrar(Nivel nivel, std::string_view texto);
inline void erro(std::string_view texto) {
    registrar(Nivel::Erro, texto);
}
inline void aviso(std::string_view texto) {
    registrar(Nivel::Aviso, texto);
}
inline void info(std::string_view texto) {
    registrar(Nivel::Info, texto);
}
inline void detalhe(std::string_view texto) {
    registrar(Nivel::Detalhe, texto);
}

// "123 ms": the time since `inicio`, as the log writes durations.
std::string milissegundosDesde(std::chrono::steady_clock::time_point inicio);

// For the implementations: "ERRO", "AVISO", "INFO", "DETALHE"; a text with its line breaks as
// blanks, appended to a line.
const char* nomeNivel(Nivel nivel);
void acrescentarTexto(std::string& linha, std::string_view texto);

// The user's state folder for the log: $XDG_STATE_HOME/melkora, else ~/.local/state/melkora
// (%LOCALAPPDATA%\melkora on Windows).
std::string pastaPadrao();

// The open log of this process, from construction to destruction. The folder is created when
// missing; a log that cannot be opened or written is left alone (the program goes on). The file
// is rotated at `limite` bytes, the previous one kept as "melkoraAssistente.log.1".
class Arquivo {
public:
    static constexpr std::uint64_t kLimitePadrao = 1024 * 1024;

    Arquivo(const std::string& pasta, Nivel nivel, std::uint64_t limite = kLimitePadrao);
    ~Arquivo();
    Arquivo(const Arquivo&) = delete;
    Arquivo& operator=(const Arquivo&) = delete;

    // Full path of the log file, also when it could not be opened.
    const std::string& caminho() const { return caminho_; }
    bool aberto() const;

    struct Estado;

private:
    std::string caminho_;
    std::unique_ptr<Estado> estado_;
};

}  // namespace melkora::platform::registro
