#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Regional.h"
#include "platform/firebird/Moeda.h"

// Number and date texts of the notice entries and of the SQL the checks compose.
namespace melkora::checks {

// The mask "###,###,##0": digits grouped by three with the regional thousands separator.
std::string FormatarQuantidade(std::int64_t valor, const platform::Regional& regional);

// The mask "R$ ###,###,##0.00": the amount rounded to cents, grouped by three, two decimals
// after the regional decimal separator.
std::string FormatarValor(fb::Moeda valor, const platform::Regional& regional);

// A date as SQL wants it, whatever the regional settings: 'dd.mm.yyyy' in single quotes.
std::string DataSql(std::chrono::year_month_day data);

}  // namespace melkora::checks
