/*
 * Reports a fatal error on standard error, in the log and in a message box. The box comes last
 * because it blocks until closed, and by then the text is already written elsewhere.
 */
#include "platform/windows/ErroFatal.h"

#include <windows.h>

#include "platform/Registro.h"
#include "platform/Saida.h"
#include "platform/Ui.h"
#include "platform/windows/Formulario.h"

namespace melkora::platform::windows {

void mostrarErroFatal(const std::string& texto) {
    const std::string titulo = "melkora Assistente";
    const std::string linha = linhaDiagnostico(titulo, texto);
    saida::escreverErro(linha + "\n");
    registro::erro("erro fatal: " + texto);
    ::MessageBoxW(nullptr, textoJanela(texto).c_str(), textoJanela(titulo).c_str(),
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace melkora::platform::windows
