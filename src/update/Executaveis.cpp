/*
 * Does the work that a marker file in the program's folder asks for, then deletes the marker so
 * that the work is not repeated. AtualizarExecutaveis drives the rest: the shortcut comes first,
 * then, for a program in the fixed ERP list, the copy from the folder the marker names.
 */
#include "update/Executaveis.h"

#include <algorithm>

#include "config/NomesFixos.h"
#include "platform/Arquivos.h"
#include "platform/Desktop.h"
#include "platform/Ini.h"
#include "platform/Texto.h"

namespace melkora::update {

namespace arquivos = platform::arquivos;

namespace {

// The comparison is exact, so a name that differs from the list only in letter case does not
// count.
bool executavelErp(const std::string& nomeAplicativo) {
    return std::find(config::kProgramasErp.begin(), config::kProgramasErp.end(), nomeAplicativo) !=
           config::kProgramasErp.end();
}

bool existe(const std::string& caminho) {
    return arquivos::arquivoExiste(caminho) || arquivos::pastaExiste(caminho);
}

}  // namespace

// The search respects letter case: "Loja.exe" gives "Exec-Loja.ini", while "Loja.EXE" has no match
// and gives "Exec-Loja.EXE.ini".
std::string NomeMarcador(const std::string& nomeAplicativo) {
    std::string nome = nomeAplicativo;
    bool trocou = false;
    for (std::size_t p = nome.find(".exe"); p != std::string::npos; p = nome.find(".exe", p + 4)) {
        nome.replace(p, 4, ".ini");
        trocou = true;
    }
    return "Exec-" + (trocou ? nome : nome + ".ini");
}

// Unlike NomeMarcador, this accepts the ending in any letter case and cuts only the last four
// characters.
std::string NomeCurto(const std::string& nomeAplicativo) {
    if (platform::texto::terminaComSemCaixa(nomeAplicativo, ".exe")) {
        return nomeAplicativo.substr(0, nomeAplicativo.size() - 4);
    }
    return nomeAplicativo;
}

void AtualizarExecutaveis(const ContextoAtualizacao& contexto) {
    const std::string& pasta = contexto.sPastaAplicativo;
    const std::string marcador = arquivos::localizar(pasta, NomeMarcador(contexto.sNomeAplicativo));
    const std::string sobra = "Exec-" + contexto.sNomeAplicativo;
    if (arquivos::arquivoExiste(marcador)) {
        CriarAtalhoNovo(contexto);
        arquivos::apagarArquivo(arquivos::localizar(pasta, sobra));
        if (executavelErp(contexto.sNomeAplicativo)) {
            CopiarExecutaveisMestre(contexto, marcador);
        }
        // Comes last because CopiarExecutaveisMestre still reads the master folder from the
        // marker.
        arquivos::apagarArquivo(marcador);
    }
    // Outside the condition, so the leftover is deleted on runs without a marker too.
    arquivos::apagarArquivo(arquivos::localizar(pasta, sobra));
}

void CriarAtalhoNovo(const ContextoAtualizacao& contexto) {
    const std::string curto = NomeCurto(contexto.sNomeAplicativo);
    platform::desktop::criarAtalho(
        ObterPastaDesktop() + "Novo " + curto + platform::desktop::extensaoAtalho(),
        arquivos::juntar(contexto.sPastaAplicativo, contexto.sNomeAplicativo), curto);
}

std::string ObterPastaDesktop() {
    // The folder and the system's separator.
    return arquivos::juntar(platform::desktop::pastaDesktop(), "");
}

void CopiarExecutaveisMestre(const ContextoAtualizacao& contexto, const std::string& marcador) {
    const std::string mestre =
        platform::ArquivoIni::carregar(marcador).ler("configuracao", "pastamestre");
    // No master folder named: nothing to copy (the empty path would be the root).
    if (mestre.empty()) {
        return;
    }
    for (const std::string& nome : arquivos::listarArquivos(mestre)) {
        // A name already taken in the update folder, by a file or a folder, is skipped: an
        // existing copy is never replaced here, whatever its age.
        if (!platform::texto::terminaComSemCaixa(nome, ".exe") ||
            existe(arquivos::localizar(contexto.sPastaAtualizacao, nome))) {
            continue;
        }
        arquivos::copiarArquivo(arquivos::juntar(mestre, nome),
                                arquivos::juntar(contexto.sPastaAtualizacao, nome));
    }
}

}  // namespace melkora::update
