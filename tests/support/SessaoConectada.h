#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checks/Aviso.h"
#include "db/Sessao.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/PlataformaFalsa.h"

namespace melkora::teste {

// What a check works on: a session of `usuario` on a test database, and a notice with its
// header in place and the entry number at 1.
class SessaoConectada {
public:
    explicit SessaoConectada(const BancoTeste& banco, std::int32_t usuario = 1);

    // The notice items after the eight header lines.
    std::vector<std::string> entradas() const { return aviso.entradas(); }

    InstalacaoErp erp;
    PlataformaFalsa falsa;
    std::unique_ptr<db::Sessao> sessao;
    checks::Aviso aviso;
};

}  // namespace melkora::teste
