/*
 * Translates a Windows date or time picture to a strftime pattern in one pass from left to right.
 * Quoted text is copied, a run of one letter becomes one specifier, and separators pass through.
 * Percent signs are doubled so that strftime prints them: "dd/MM/yyyy" gives "%d/%m/%Y".
 */
#include "platform/windows/FormatoData.h"

namespace melkora::platform::windows {

namespace {

// The pattern of a run of `n` equal picture letters; nullptr for a letter that has none.
const char* padrao(char letra, std::size_t n) {
    switch (letra) {
        case 'd':
            // One or two letters give the day of the month, three the short weekday name, four or
            // more the full one.
            return n == 1 ? "%#d" : n == 2 ? "%d" : n == 3 ? "%a" : "%A";
        case 'M':
            return n == 1 ? "%#m" : n == 2 ? "%m" : n == 3 ? "%b" : "%B";
        case 'y':
            return n <= 2 ? "%y" : "%Y";
        case 'H':
            return n == 1 ? "%#H" : "%H";
        case 'h':
            return n == 1 ? "%#I" : "%I";
        case 'm':
            return n == 1 ? "%#M" : "%M";
        case 's':
            return n == 1 ? "%#S" : "%S";
        case 't':
            return "%p";
        case 'g':
            // Empty rather than null: the letter is known but yields no text.
            return "";
        default:
            return nullptr;
    }
}

}  // namespace

std::string formatoStrftime(std::string_view figura) {
    std::string saida;
    for (std::size_t i = 0; i < figura.size();) {
        const char c = figura[i];
        if (c == '\'') {
            // Quoted text; "''" inside stands for one quote.
            std::size_t j = i + 1;
            for (; j < figura.size(); ++j) {
                if (figura[j] == '\'') {
                    // A doubled quote does not close the text: 'o''clock' gives o'clock.
                    if (j + 1 < figura.size() && figura[j + 1] == '\'') {
                        saida += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                saida += figura[j] == '%' ? std::string("%%") : std::string(1, figura[j]);
            }
            // Steps over the closing quote. Without one, j equals the size and i goes one past it,
            // which still ends the outer loop.
            i = j + 1;
            continue;
        }
        std::size_t n = 1;
        // The run's length picks the pattern, so the whole run is taken at once: "h:mm:ss tt"
        // gives "%#I:%M:%S %p".
        while (i + n < figura.size() && figura[i + n] == c) {
            ++n;
        }
        if (const char* p = padrao(c, n)) {
            saida += p;
        } else if (c == '%') {
            for (std::size_t k = 0; k < n; ++k) {
                saida += "%%";
            }
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // Unknown picture letters stand for nothing.
        } else {
            saida.append(n, c);
        }
        i += n;
    }
    return saida;
}

}  // namespace melkora::platform::windows
