/*
 * Small helpers for the Windows suites: they read files, turn an environment variable into test
 * parameters with valid names, and wait for a window's picture to settle.
 */
#include "Apoio.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>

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
        // Empty pieces are dropped: "/a::/b" gives two folders.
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
    // Test names allow only letters, digits and underscores. The cast is needed because isalnum is
    // undefined for negative values.
    for (char& c : versao) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return versao.empty() ? "nenhum" : "fb" + versao;
}

// Compares captures 100 ms apart. After 40 rounds, about 4 seconds, it returns the last one even
// if the picture still changes.
QImage CapturaEstavel(TelaX11& tela, const QRect& area) {
    QImage anterior = tela.capturar(area);
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QImage atual = tela.capturar(area);
        if (atual == anterior) {
            return atual;
        }
        anterior = std::move(atual);
    }
    return anterior;
}

}  // namespace melkora::teste
