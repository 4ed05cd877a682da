#pragma once

#include <string>
#include <vector>

namespace melkora::platform {

// Starting outside programs. No command text is ever handed to a shell.
class Shell {
public:
    virtual ~Shell() = default;
    // The desktop's "open" for a document (xdg-open on Linux); the outcome is not reported.
    virtual void abrir(const std::string& caminho) = 0;
    // Starts a program with these arguments and does not wait for it; it gets none of our
    // MELKORA_* variables. On Windows through the shell's "open", the arguments making one
    // parameter text, joined by blanks and not quoted. Returns false when it could not be
    // started.
    virtual bool iniciar(const std::string& programa,
                         const std::vector<std::string>& argumentos) = 0;
    // Ends the process at once with this code: no destructors, no message loop (the self-update
    // hand-over).
    [[noreturn]] virtual void encerrarProcesso(int codigo) = 0;
};

class ShellSistema : public Shell {
public:
    void abrir(const std::string& caminho) override;
    bool iniciar(const std::string& programa, const std::vector<std::string>& argumentos) override;
    [[noreturn]] void encerrarProcesso(int codigo) override;
};

}  // namespace melkora::platform
