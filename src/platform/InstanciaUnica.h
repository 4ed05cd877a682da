#pragma once

#include <memory>

namespace melkora::platform {

// The mark of a running instance: a hidden top-level window of class "TApplication" titled
// "melkora Assistente".
class InstanciaUnica {
public:
    virtual ~InstanciaUnica() = default;
    // True when another instance's mark exists (title compared ignoring ASCII letter case).
    virtual bool outraEmExecucao() = 0;
    // Puts this instance's mark up; it stays until the object is destroyed.
    virtual void marcar() = 0;
};

// X11 implementation; needs $DISPLAY.
std::unique_ptr<InstanciaUnica> criarInstanciaUnicaX11();
// Windows implementation: a hidden window of the program's thread, found with FindWindowW.
std::unique_ptr<InstanciaUnica> criarInstanciaUnicaWindows();

}  // namespace melkora::platform
