#pragma once

#include <string>

#include "platform/Ui.h"

namespace melkora::config {

// The ERP data folder by the rules of ObterPastaDados, without showing anything. The folder is
// also empty when the server INI is named without a folder.
struct PastaDados {
    std::string pasta;      // ends with "/" when not empty; empty on failure
    std::string procurado;  // the server INI named by the ERP INI, else the "Dados" folder
    std::string falha;      // when not empty, the message that ends the program
};
PastaDados LocalizarPastaDados(const std::string& pastaPrograma);

// The ERP data folder (ends with "/" when not empty). Shows its message and throws
// ProgramaEncerrado when the folder cannot be established.
std::string ObterPastaDados(const std::string& pastaPrograma, platform::Ui& ui);

}  // namespace melkora::config
