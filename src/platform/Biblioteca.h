#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace melkora::platform {

// A shared library loaded while the program runs.
class Biblioteca {
public:
    // Loads the library `nome`: a path, or a bare file name found the system's way (on Windows
    // the program's own folder first). Throws std::runtime_error with the system's reason.
    explicit Biblioteca(const std::string& nome);
    // Unloads it, unless manter() was called.
    ~Biblioteca();
    Biblioteca(Biblioteca&& outra) noexcept;
    Biblioteca& operator=(Biblioteca&&) = delete;

    // Address of an exported symbol; nullptr when the library has none of that name.
    void* simbolo(const char* nome) const;
    // The exported function `nome` as `F`; throws std::runtime_error naming the library's
    // `apelido` when it has none.
    template <class F>
    void ligar(F& funcao, const char* nome, const char* apelido) const {
        funcao = reinterpret_cast<F>(simbolo(nome));
        if (funcao == nullptr) {
            throw std::runtime_error(std::string(apelido) + " sem " + nome);
        }
    }
    // Keeps the library loaded for the rest of the process.
    void manter();
    // Full path of the file the system loaded.
    std::string arquivo() const;

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
    explicit Biblioteca(std::unique_ptr<Estado> estado);
    friend Biblioteca carregarClienteFirebird();
};

// A client library file that is there but cannot be used (the other bitness, a library that
// does not load); the text names the file and what is wrong with it.
class BibliotecaInutilizavel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// File name of the Firebird client library on this system.
std::string nomeBibliotecaFirebird();

// The Firebird client library as the ERP's database components find it. On Windows
// "fbclient.dll", then "gds32.dll", each in the program's folder first and then in the system
// folder, never in the current folder; a file of the other bitness is passed over, and named
// in the error when nothing else loads. On Linux "libfbclient.so.2". Throws
// BibliotecaInutilizavel when a file was found but none could be used, else std::runtime_error
// with the reason.
Biblioteca carregarClienteFirebird();

}  // namespace melkora::platform
