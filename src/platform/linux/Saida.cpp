/*
 * Writes text to stdout or stderr and flushes even after a short write; true means every byte was
 * taken and the flush succeeded.
 */
#include "platform/Saida.h"

#include <cstdio>

namespace melkora::platform::saida {

namespace {

bool escreverEm(std::FILE* fluxo, std::string_view texto) {
    const bool inteiro = std::fwrite(texto.data(), 1, texto.size(), fluxo) == texto.size();
    return std::fflush(fluxo) == 0 && inteiro;
}

}  // namespace

bool escrever(std::string_view texto) {
    return escreverEm(stdout, texto);
}

bool escreverErro(std::string_view texto) {
    return escreverEm(stderr, texto);
}

}  // namespace melkora::platform::saida
