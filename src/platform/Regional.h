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

    static Regional doProcesso();  // from the process locale (LC_NUMERIC, LC_TIME)
    static Regional brasileiro();
};

}  // namespace melkora::platform
