/*
 * Overrides an environment variable for a scope: the constructor saves the current value and sets
 * the new one, and the destructor puts the old one back.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include "platform/Variaveis.h"

namespace melkora::teste {

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class VariavelAmbiente {
public:
    // nome_ is declared before anterior_, so it is already filled when ler uses it; the parameter
    // has been moved from by then.
    VariavelAmbiente(std::string nome, const char* valor)
        : nome_(std::move(nome)), anterior_(platform::variaveis::ler(nome_)) {
        definir(valor);
    }
    VariavelAmbiente(const VariavelAmbiente&) = delete;
    VariavelAmbiente& operator=(const VariavelAmbiente&) = delete;
    // Objects for the same variable must end in reverse order of creation, or an older value comes
    // back too late.
    ~VariavelAmbiente() { definir(anterior_ ? anterior_->c_str() : nullptr); }

private:
    void definir(const char* valor) {
#ifdef _WIN32
        // The wide environment, which the program reads.
        const auto largo = [](const std::string& texto) {
            // UTF-16 never needs more units than UTF-8 has bytes, so this size suffices; "é" takes
            // 2 bytes but 1 unit, and the resize trims the rest.
            std::wstring saida(texto.size(), L'\0');
            const int n =
                ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                      saida.data(), static_cast<int>(saida.size()));
            saida.resize(static_cast<std::size_t>(n));
            return saida;
        };
        ::SetEnvironmentVariableW(largo(nome_).c_str(), valor ? largo(valor).c_str() : nullptr);
#else
        if (valor) {
            ::setenv(nome_.c_str(), valor, 1);
        } else {
            ::unsetenv(nome_.c_str());
        }
#endif
    }

    std::string nome_;
    std::optional<std::string> anterior_;
};

}  // namespace melkora::teste
