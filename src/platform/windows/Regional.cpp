#include "platform/Regional.h"

#include <windows.h>

#include "platform/windows/FormatoData.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform {

namespace {

// A value of the user's regional settings; empty when it cannot be read.
std::string informacao(LCTYPE item) {
    wchar_t valor[128] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, valor, 128);
    return n > 1 ? windows::utf8(std::wstring_view(valor, static_cast<std::size_t>(n - 1))) : "";
}

}  // namespace

Regional Regional::doProcesso() {
    Regional r;
    r.separadorMilhar = informacao(LOCALE_STHOUSAND);
    r.separadorDecimal = informacao(LOCALE_SDECIMAL);
    const std::string data = informacao(LOCALE_SSHORTDATE);
    const std::string hora = informacao(LOCALE_STIMEFORMAT);
    // Settings that cannot be read keep the Brazilian forms.
    if (!data.empty()) {
        r.formatoDataCurta = windows::formatoStrftime(data);
    }
    if (!hora.empty()) {
        r.formatoHoraLonga = windows::formatoStrftime(hora);
    }
    if (r.separadorDecimal.empty()) {
        r.separadorDecimal = brasileiro().separadorDecimal;
    }
    return r;
}

Regional Regional::brasileiro() {
    return Regional{};
}

}  // namespace melkora::platform
