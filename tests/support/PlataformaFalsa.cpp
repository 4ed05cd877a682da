#include "support/PlataformaFalsa.h"

namespace melkora::teste {

void UiFalsa::exibirMensagem(const std::string& texto, const std::string& titulo,
                             platform::Icone icone) {
    mensagens.push_back({texto, titulo, icone});
    if (aoMostrarMensagem) {
        aoMostrarMensagem(mensagens.back());
    }
}

}  // namespace melkora::teste
