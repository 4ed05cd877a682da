#include "update/AvisoAtualizacao.h"

#include <chrono>

namespace melkora::update {

namespace {

// Closes the notice also when the wait is cut short by an error.
class AvisoAberto {
public:
    AvisoAberto(platform::Ui& ui, const std::string& texto) : ui_(ui) {
        ui_.mostrarAvisoAtualizacao(texto);
    }
    AvisoAberto(const AvisoAberto&) = delete;
    AvisoAberto& operator=(const AvisoAberto&) = delete;
    ~AvisoAberto() { ui_.fecharAvisoAtualizacao(); }

private:
    platform::Ui& ui_;
};

}  // namespace

void MostrarMensagemGenerica(platform::Plataforma& plataforma, const std::string& texto) {
    AvisoAberto aviso(plataforma.ui, texto);
    plataforma.relogio.esperar(std::chrono::milliseconds(5000));
}

}  // namespace melkora::update
