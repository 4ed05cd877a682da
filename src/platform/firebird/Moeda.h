#pragma once

#include <compare>
#include <cstdint>

namespace melkora::fb {

// Exact fixed-point amount with four decimals, as the ERP's currency columns hold it.
struct Moeda {
    std::int64_t decimosDeMilesimo = 0;  // value * 10000

    static constexpr Moeda deUnidades(std::int64_t v) { return Moeda{v * 10000}; }
    auto operator<=>(const Moeda&) const = default;
};

}  // namespace melkora::fb
