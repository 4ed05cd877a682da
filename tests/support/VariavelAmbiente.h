#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace melkora::teste {

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class VariavelAmbiente {
public:
    VariavelAmbiente(std::string nome, const char* valor) : nome_(std::move(nome)) {
        if (const char* anterior = std::getenv(nome_.c_str())) {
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
    bool tinha_ = false;
};

}  // namespace melkora::teste
