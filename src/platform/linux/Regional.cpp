#include "platform/Regional.h"

#include <langinfo.h>

namespace melkora::platform {

namespace {

std::string informacao(nl_item item) {
    const char* valor = ::nl_langinfo(item);
    return valor ? valor : "";
}

}  // namespace

Regional Regional::doProcesso() {
    // The process locale as the toolkit set it at start (setlocale(LC_ALL, "")); an empty
    // thousands separator stays empty.
    Regional r;
    r.separadorMilhar = informacao(THOUSEP);
    r.separadorDecimal = informacao(RADIXCHAR);
    r.formatoDataCurta = informacao(D_FMT);
    r.formatoHoraLonga = informacao(T_FMT);
    return r;
}

Regional Regional::brasileiro() {
    return Regional{};
}

}  // namespace melkora::platform
