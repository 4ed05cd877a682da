#include "Apoio.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Espera.h"

namespace melkora::teste {

std::string Ler(const std::string& caminho) {
    return EsperarTexto(caminho, "", std::chrono::milliseconds(0));
}

std::vector<std::string> PastasDoAmbiente(const char* variavel) {
    std::vector<std::string> pastas;
    const char* valor = std::getenv(variavel);
    std::stringstream lista(valor ? valor : "");
    for (std::string pasta; std::getline(lista, pasta, ':');) {
        if (!pasta.empty()) {
            pastas.push_back(pasta);
        }
    }
    if (pastas.empty()) {
        pastas.push_back("");
    }
    return pastas;
}

std::string NomeDaVersao(const ::testing::TestParamInfo<std::string>& info) {
    std::string versao = std::filesystem::path(info.param).parent_path().filename().string();
    for (char& c : versao) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return versao.empty() ? "nenhum" : "fb" + versao;
}

}  // namespace melkora::teste
