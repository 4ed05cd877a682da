/*
 * Two scope guards for tests: one owns a temporary folder and the other an environment variable,
 * and their destructors undo what the constructors did. The environment belongs to the whole
 * process, so guards on the same variable must end in reverse order of creation to bring back the
 * first value.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace melkora::teste {

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class PastaTemporaria {
public:
    PastaTemporaria() {
        // mkdtemp replaces the XXXXXX in place with a unique suffix, so the string must be
        // writable and holds the real path only after the call.
        std::string modelo = (std::filesystem::temp_directory_path() / "melkora-XXXXXX").string();
        if (::mkdtemp(modelo.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        caminho_ = modelo;
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    ~PastaTemporaria() {
        // Taking an error code keeps remove_all from throwing filesystem errors out of the
        // destructor.
        std::error_code erro;
        std::filesystem::remove_all(caminho_, erro);
    }

    const std::string& caminho() const { return caminho_; }
    std::string operator/(const std::string& nome) const { return caminho_ + "/" + nome; }

    // Writes the bytes as they are; returns the full path.
    std::string criar(const std::string& nome, const std::string& conteudo) const {
        const std::string alvo = *this / nome;
        std::ofstream arquivo(alvo, std::ios::binary | std::ios::trunc);
        arquivo.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
        // Buffered bytes may reach the disk only here, and the stream's destructor would swallow a
        // failure.
        if (!arquivo.flush()) {
            throw std::runtime_error("cannot write " + alvo);
        }
        return alvo;
    }

    std::string criarPasta(const std::string& nome) const {
        const std::string alvo = *this / nome;
        std::filesystem::create_directories(alvo);
        return alvo;
    }

private:
    std::string caminho_;
};

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class VariavelAmbiente {
public:
    VariavelAmbiente(std::string nome, const char* valor) : nome_(std::move(nome)) {
        if (const char* anterior = std::getenv(nome_.c_str())) {
            // Copied at once, since setenv may invalidate the pointer getenv returned.
            anterior_ = anterior;
            tinha_ = true;
        }
        definir(valor);
    }
    VariavelAmbiente(const VariavelAmbiente&) = delete;
    VariavelAmbiente& operator=(const VariavelAmbiente&) = delete;
    ~VariavelAmbiente() { definir(tinha_ ? anterior_.c_str() : nullptr); }

private:
    void definir(const char* valor) {
        if (valor) {
            ::setenv(nome_.c_str(), valor, 1);
        } else {
            ::unsetenv(nome_.c_str());
        }
    }

    std::string nome_;
    std::string anterior_;
    // Tells a variable that was unset from one set to empty text, so the destructor removes the
    // first and restores the second.
    bool tinha_ = false;
};

}  // namespace melkora::teste
