/*
 * Returns the UTF-8 text as an owned, byte-for-byte identical copy.
 */
#include "platform/PaginaSistema.h"

namespace melkora::platform::texto {

std::string paraPaginaSistema(std::string_view utf8) {
    return std::string(utf8);
}

}  // namespace melkora::platform::texto
