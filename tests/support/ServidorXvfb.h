#pragma once

#include <memory>
#include <string>
#include <utility>

#include "support/VariavelAmbiente.h"

namespace melkora::teste {

// A private X server for one test: Xvfb on a display number that the server picks itself, so
// tests running side by side never meet.
class ServidorXvfb {
public:
    // nullptr when Xvfb is not installed; throws when it is but does not come up. `tela` is
    // Xvfb's screen: width x height x depth.
    static std::unique_ptr<ServidorXvfb> iniciar(const std::string& tela = "640x480x24");

    ~ServidorXvfb();
    ServidorXvfb(const ServidorXvfb&) = delete;
    ServidorXvfb& operator=(const ServidorXvfb&) = delete;

    const std::string& display() const { return display_; }  // ":N"

private:
    ServidorXvfb(int pid, std::string display) : pid_(pid), display_(std::move(display)) {}

    int pid_;
    std::string display_;
};

}  // namespace melkora::teste
