#pragma once

#include <stdexcept>

namespace melkora {

// "The program ends": thrown after a fatal message, caught at the entry point (or the watch
// tick), so nothing deep in the rules calls exit(). The code is the process exit code: a fatal
// error ends with 1; an end that was asked for (a signal, the self-update) passes 0.
class ProgramaEncerrado : public std::exception {
public:
    explicit ProgramaEncerrado(int codigo = 1) : codigo_(codigo) {}
    int codigo() const { return codigo_; }
    const char* what() const noexcept override { return "programa encerrado"; }

private:
    int codigo_;
};

}  // namespace melkora
