#pragma once

#include <string>
#include <vector>

#include "config/Configuracoes.h"

namespace melkora::config {

// Where and how the program was started.
struct Ambiente {
    std::string caminhoPrograma;          // full path of the executable
    std::vector<std::string> argumentos;  // command-line arguments after the program name
    config::Configuracoes configuracoes;

    std::string pastaPrograma() const;   // without the trailing separator
    std::string nomeAplicativo() const;  // file name of the executable
};

}  // namespace melkora::config
