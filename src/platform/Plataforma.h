#pragma once

#include "platform/Regional.h"
#include "platform/Relogio.h"
#include "platform/Shell.h"
#include "platform/Ui.h"

namespace melkora::platform {

// The world as the rules see it. The entry builds it from the real implementations; tests
// from fakes.
struct Plataforma {
    Ui& ui;
    Relogio& relogio;
    Shell& shell;
    Regional regional;
};

}  // namespace melkora::platform
