#pragma once

#include <ibase.h>

#include <cstdint>
#include <vector>

// Internal to the Firebird layer: an XSQLDA, the classic API's description of a statement's
// parameters or columns.
namespace melkora::fb {

class Sqlda {
public:
    explicit Sqlda(short vagas = 1) { reservar(vagas); }

    // Room for `vagas` variables (at least one); what was there is cleared.
    void reservar(short vagas) {
        if (vagas < 1) {
            vagas = 1;
        }
        bytes_.assign((XSQLDA_LENGTH(vagas) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t),
                      0);
        get()->version = SQLDA_VERSION1;
        get()->sqln = vagas;
    }

    XSQLDA* get() { return reinterpret_cast<XSQLDA*>(bytes_.data()); }
    const XSQLDA* get() const { return reinterpret_cast<const XSQLDA*>(bytes_.data()); }
    short vagas() const { return get()->sqln; }
    // Variables the statement has (may exceed vagas() after a describe).
    short quantidade() const { return get()->sqld; }
    XSQLVAR& var(short i) { return get()->sqlvar[i]; }

private:
    std::vector<std::uint64_t> bytes_;
};

}  // namespace melkora::fb
