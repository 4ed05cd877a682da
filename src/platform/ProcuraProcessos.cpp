#include "platform/ProcuraProcessos.h"

#include <iterator>

#include "platform/Processos.h"
#include "platform/Texto.h"

namespace melkora::platform {

namespace {

using platform::processos::Veredito;

// `procurado` is upper-cased already; nothing is allocated, as every process of every walk
// comes here.
bool NomeConfere(std::string_view executavel, const std::string& procurado) {
    if (executavel.empty()) {
        return false;
    }
    const std::size_t separador = executavel.find_last_of("/\\");
    const std::string_view nome =
        separador == std::string_view::npos ? executavel : executavel.substr(separador + 1);
    return platform::texto::iguaisSemCaixa(nome, procurado) ||
           platform::texto::iguaisSemCaixa(executavel, procurado);
}

}  // namespace

bool ProcessoEmExecucao(const std::string& nome) {
    return ProcuraProcessos({nome}).algumEmExecucao();
}

ProcuraProcessos::ProcuraProcessos(const std::vector<std::string>& nomes) {
    for (const auto& nome : nomes) {
        procurados_.push_back(platform::texto::maiusculasAscii(nome));
    }
}

bool ProcuraProcessos::confere(std::string_view executavel) const {
    for (const auto& procurado : procurados_) {
        if (NomeConfere(executavel, procurado)) {
            return true;
        }
    }
    return false;
}

bool ProcuraProcessos::algumEmExecucao() {
    const std::uint64_t passagem = ++passagem_;
    std::int64_t ultimo = -1;
    // The process whose command line is read: its executable and mark.
    std::string indeciso;
    std::uint64_t marcaIndeciso = 0;
    const bool encontrado = platform::processos::procurar(
        [&](std::int64_t id, std::uint64_t marca, std::string_view executavel) {
            if (confere(executavel)) {
                return Veredito::Confere;
            }
            const auto conhecido = conhecidos_.find(id);
            if (conhecido != conhecidos_.end() && marca != 0 && conhecido->second.marca == marca &&
                conhecido->second.executavel == executavel) {
                conhecido->second.passagem = passagem;
                return conhecido->second.confere ? Veredito::Confere : Veredito::NaoConfere;
            }
            indeciso.assign(executavel);
            marcaIndeciso = marca;
            return Veredito::VerPrimeiraPalavra;
        },
        [&](std::int64_t id, std::string_view palavra) {
            const bool sim = confere(palavra);
            if (marcaIndeciso == 0) {
                conhecidos_.erase(id);
                return sim;
            }
            auto& conhecido = conhecidos_[id];
            conhecido.executavel = indeciso;
            conhecido.marca = marcaIndeciso;
            conhecido.confere = sim;
            conhecido.passagem = passagem;
            return sim;
        },
        &ultimo);
    // Ids are walked in ascending order: a known id up to the last one looked at that was not
    // seen has ended (and its id may come back with another process).
    for (auto it = conhecidos_.begin(); it != conhecidos_.end();) {
        it = it->second.passagem != passagem && (!encontrado || it->first <= ultimo)
                 ? conhecidos_.erase(it)
                 : std::next(it);
    }
    return encontrado;
}

}  // namespace melkora::platform
