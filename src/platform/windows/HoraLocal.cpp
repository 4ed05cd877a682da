/*
 * Turns a system_clock instant into local calendar fields by way of FILETIME and SYSTEMTIME,
 * dropping fractions of a second, and throws when Windows cannot convert it.
 */
#include "platform/HoraLocal.h"

#include <windows.h>

#include <cstdint>
#include <stdexcept>

namespace melkora::platform {

// The time zone's rules of Windows' own settings, as its conversion of file times uses them.
std::tm horaLocal(std::chrono::system_clock::time_point instante) {
    using namespace std::chrono;
    // Moves the epoch from 1970 to FILETIME's 1601. floor rounds down before 1970 as well: half a
    // second earlier counts as -1, not 0.
    const std::int64_t segundos =
        floor<seconds>(instante).time_since_epoch().count() + INT64_C(11644473600);
    // FILETIME counts steps of 100 ns, ten million a second. A negative count wraps here but is
    // refused below before use.
    const std::uint64_t intervalos = static_cast<std::uint64_t>(segundos) * 10000000u;
    const FILETIME arquivo{static_cast<DWORD>(intervalos & 0xFFFFFFFFu),
                           static_cast<DWORD>(intervalos >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (segundos < 0 || !::FileTimeToSystemTime(&arquivo, &utc) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        throw std::runtime_error("Não foi possível converter a data para a hora local");
    }
    const year_month_day dia{year{local.wYear}, month{local.wMonth}, day{local.wDay}};
    std::tm t{};
    t.tm_year = local.wYear - 1900;
    t.tm_mon = local.wMonth - 1;
    t.tm_mday = local.wDay;
    t.tm_hour = local.wHour;
    t.tm_min = local.wMinute;
    t.tm_sec = local.wSecond;
    t.tm_wday = local.wDayOfWeek;
    // Days since 1 January, counted from 0: 1 February gives 31.
    t.tm_yday =
        (sys_days{dia} - sys_days{year_month_day{year{local.wYear}, January, day{1}}}).count();
    t.tm_isdst = -1;
    return t;
}

}  // namespace melkora::platform
