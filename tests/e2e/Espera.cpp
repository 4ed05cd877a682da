/*
 * Polls a file until a text appears or time runs out and returns what it last read in both cases,
 * so the caller must check for the text itself.
 */
#include "Espera.h"

#include <thread>

#include "support/PastaTemporaria.h"

namespace melkora::teste {

std::string EsperarTexto(const std::string& arquivo, const std::string& trecho,
                         std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
        std::string conteudo = LerTudo(arquivo);
        if (conteudo.find(trecho) != std::string::npos || std::chrono::steady_clock::now() >= fim) {
            return conteudo;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace melkora::teste
