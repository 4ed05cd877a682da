#pragma once

#include "config/Ambiente.h"
#include "platform/InstanciaUnica.h"
#include "platform/Plataforma.h"

namespace melkora::app {

// The program's entry after the toolkit is up: single-instance rule, main window with its
// start-up sequence, tray icon, message loop. Returns the process exit code.
int ExecutarPrograma(platform::Plataforma& plataforma, platform::InstanciaUnica& instancia,
                     config::Ambiente ambiente);

}  // namespace melkora::app
