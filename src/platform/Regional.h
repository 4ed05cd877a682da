#pragma once

#include <string>

namespace melkora::platform {

// The user's regional settings, as the program reads them (never changes them).
struct Regional {
    std::string separadorMilhar = ".";
    std::string separadorDecimal = ",";
    // strftime patterns
    std::string formatoDataCurta = "%d/%m/%Y";
    std::string formatoHoraLonga = "%H:%M:%S";

    // The user's settings: the process locale (LC_NUMERIC, LC_TIME) on Linux, the user's
    // regional settings on Windows.
    static Regional doProcesso();
    static Regional brasileiro();
};

}  // namespace melkora::platform
