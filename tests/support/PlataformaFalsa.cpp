/*
 * Records message boxes and turns a process exit into an exception that a test can catch.
 */
#include "support/PlataformaFalsa.h"

#include "platform/Encerramento.h"

namespace melkora::teste {

void UiFalsa::exibirMensagem(const std::string& texto, const std::string& titulo,
                             platform::Icone icone) {
    mensagens.push_back({texto, titulo, icone});
    if (aoMostrarMensagem) {
        aoMostrarMensagem(mensagens.back());
    }
}

void ShellFalso::encerrarProcesso(int codigo) {
    // Stored first, since the throw skips whatever follows.
    codigoEncerramento = codigo;
    throw ProgramaEncerrado(codigo);
}

}  // namespace melkora::teste
