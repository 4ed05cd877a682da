#include "platform/Relogio.h"

#include <gtest/gtest.h>

#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform {
namespace {

using namespace std::chrono;
using teste::VariavelAmbiente;

// The date at a fixed distance from UTC, as the clock reads it; retried when midnight UTC
// passes between the two readings.
TEST(RelogioSistema, HojeEhADataLocal) {
    RelogioSistema relogio;
    struct Caso {
        const char* tz;  // POSIX form: the offset is west of UTC
        hours deslocamento;
    };
    // UTC+14 and UTC-12 are a day or two apart for most of the day.
    for (const Caso caso :
         {Caso{"XXX-14", hours(14)}, Caso{"YYY+12", hours(-12)}, Caso{"UTC0", hours(0)}}) {
        SCOPED_TRACE(caso.tz);
        VariavelAmbiente tz("TZ", caso.tz);
        for (int tentativa = 0; tentativa < 3; ++tentativa) {
            const auto antes = year_month_day{floor<days>(relogio.agora() + caso.deslocamento)};
            const auto hoje = relogio.hoje();
            const auto depois = year_month_day{floor<days>(relogio.agora() + caso.deslocamento)};
            if (antes == depois) {
                EXPECT_EQ(hoje, antes);
                break;
            }
        }
    }
}

TEST(RelogioSistema, EsperarBloqueia) {
    RelogioSistema relogio;
    const auto inicio = steady_clock::now();
    relogio.esperar(milliseconds(60));
    EXPECT_GE(steady_clock::now() - inicio, milliseconds(60));
}

}  // namespace
}  // namespace melkora::platform
