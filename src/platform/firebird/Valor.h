#pragma once

#include <cstdint>
#include <string>

#include "platform/firebird/Moeda.h"

// Internal to the Firebird layer: reading one field of a fetched row.
namespace melkora::fb {

// Where and how a field lies in the row buffer (from the statement's output metadata).
struct Campo {
    std::string nome;   // the column's name or alias, as the statement gives it
    unsigned tipo = 0;  // SQL_* code without the nullable bit
    int subtipo = 0;
    unsigned comprimento = 0;
    int escala = 0;
    unsigned charset = 0;  // character set id of text fields
    unsigned offset = 0;
    unsigned offsetNulo = 0;
};

// A field's value in a row buffer; `blob` holds the contents of a blob field (read at fetch).
struct Valor {
    const Campo& campo;
    const unsigned char* linha;  // nullptr when there is no row: every field reads as NULL
    const std::string* blob = nullptr;

    bool nulo() const;
    std::string texto() const;
    std::int64_t inteiro() const;
    Moeda moeda() const;
};

}  // namespace melkora::fb
