#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/UnPrincipal.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/PlataformaFalsa.h"

namespace melkora::teste {

// The main window as the checks find it: connected to a test database, the notice header in
// place and the entry number at 1.
class JanelaConectada {
public:
    explicit JanelaConectada(const BancoTeste& banco, std::int32_t usuario = 1);

    // The notice items after the eight header lines.
    std::vector<std::string> entradas() const;

    InstalacaoErp erp;
    PlataformaFalsa falsa;
    app::TfrmPrincipal frm;
};

}  // namespace melkora::teste
