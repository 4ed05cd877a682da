// Product-access rebuild against the work the database cannot avoid.
//
// A restricted user with 5,000 allowed products, half of them already listed. Three loops run
// on the same database in the same program, on the embedded engine and through the server on
// 127.0.0.1, in rounds whose order turns:
// - floor: 5,000 single-row updates prepared once, each followed by a commit retaining;
// - writes: what the rebuild writes, without its reads: mark all and commit, then for each
//   product the keep (listed) or the insert, each committed, then the sweep and commit;
// - rebuild: AtualizarProdutosUsuario.
// Printed per product: the median time of each, the medians of the ratios within each round,
// and the database pages written (MON$IO_STATS), which the machine's noise does not move.
// Each round goes to standard error.
//
// Usage: ProdutosUsuario_bench [rounds]   (default 3)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "support/BancoTeste.h"
#include "support/PlataformaFalsa.h"
#include "userdata/ProdutosUsuario.h"

using namespace melkora;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr int kProdutos = 5000;
constexpr std::int64_t kUsuario = 1;

const char* const kManter =
    " update cad_produto_usuario cpu set cpu.st_situacao = 'M' where cpu.id_usuario = ? and "
    "cpu.id_produto = ?";
const char* const kIncluir =
    " INSERT INTO CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) VALUES (?,?,'I')";

struct Medida {
    double microssegundos;  // per product
    double paginas;         // pages written per product
};

struct Serie {
    std::vector<double> tempos;
    std::vector<double> paginas;
};

double mediana(std::vector<double> valores) {
    std::sort(valores.begin(), valores.end());
    return valores[valores.size() / 2];
}

std::int64_t paginasGravadas(fb::Conexao& conexao) {
    fb::Consulta consulta(conexao);
    consulta.sql("select MON$PAGE_WRITES as gravadas from MON$IO_STATS where MON$STAT_GROUP = 0");
    consulta.abrir();
    return consulta.inteiro("gravadas");
}

Medida medir(fb::Conexao& conexao, const std::function<void()>& trabalho) {
    const std::int64_t antes = paginasGravadas(conexao);
    const auto inicio = Relogio::now();
    trabalho();
    const auto duracao = Relogio::now() - inicio;
    const std::int64_t depois = paginasGravadas(conexao);
    return {std::chrono::duration<double, std::micro>(duracao).count() / kProdutos,
            static_cast<double>(depois - antes) / kProdutos};
}

// The user's rows: every product listed ("todos") or only the even ones.
void listar(const teste::BancoTeste& banco, bool todos) {
    banco.executar("delete from CAD_PRODUTO_USUARIO");
    banco.executar("insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) select " +
                   std::to_string(kUsuario) + ", ID_PRODUTO, 'M' from CAD_PRODUTO" +
                   (todos ? std::string() : std::string(" where mod(ID_PRODUTO, 2) = 0")));
    // A full read collects the versions the deletion left, so the timed loop does not pay for
    // the garbage of the set-up.
    banco.executar("select count(*) from CAD_PRODUTO_USUARIO");
}

void preparar(const teste::BancoTeste& banco) {
    banco.executar(
        "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_RESTRICAO_PRO_SEG, "
        "ST_RESTRICAO_PRO_VENDA) values (" +
        std::to_string(kUsuario) + ", 'Bench', 'bench', 'N', 'S')");
    banco.executar(
        "insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) with recursive D (N) as (select 0 from "
        "RDB$DATABASE union all select N + 1 from D where N < 9) select 1 + M.N * 1000 + C.N * "
        "100 + X.N * 10 + U.N, 'S' from D M cross join D C cross join D X cross join D U where "
        "M.N < 5");
}

void executar(fb::Consulta& comando, std::int64_t produto) {
    comando.parametro(0, kUsuario);
    comando.parametro(1, produto);
    comando.executar();
}

void piso(fb::Conexao& conexao) {
    fb::Transacao transacao(conexao);
    fb::Consulta manter(conexao, transacao);
    manter.sql(kManter);
    for (int produto = 1; produto <= kProdutos; ++produto) {
        executar(manter, produto);
        transacao.commitRetaining();
    }
}

void escritas(fb::Conexao& conexao) {
    fb::Transacao transacao(conexao);
    fb::Consulta marcar(conexao, transacao);
    fb::Consulta manter(conexao, transacao);
    fb::Consulta incluir(conexao, transacao);
    fb::Consulta varrer(conexao, transacao);
    marcar.sql(" update cad_produto_usuario set st_situacao = 'A' where id_usuario = ?");
    manter.sql(kManter);
    incluir.sql(kIncluir);
    varrer.sql(
        " delete from cad_produto_usuario cpu where cpu.st_situacao = 'A' and cpu.id_usuario = ?");
    marcar.parametro(0, kUsuario);
    marcar.executar();
    transacao.commitRetaining();
    for (int produto = 1; produto <= kProdutos; ++produto) {
        executar(produto % 2 == 0 ? manter : incluir, produto);
        transacao.commitRetaining();
    }
    varrer.parametro(0, kUsuario);
    varrer.executar();
    transacao.commitRetaining();
}

void reconstrucao(fb::Conexao& conexao) {
    teste::PlataformaFalsa falsa;
    const std::string resultado =
        userdata::AtualizarProdutosUsuario(falsa.plataforma, kUsuario, "N", conexao);
    if (resultado != "OK") {
        throw std::runtime_error("a reconstrução terminou com " + resultado);
    }
}

void medirModo(const char* nome, teste::BancoTeste::Modo modo, int rodadas) {
    teste::BancoTeste banco(modo);
    if (banco.nome().empty()) {
        std::printf("%-9s  (sem servidor Firebird ou sem senha: não medido)\n", nome);
        return;
    }
    preparar(banco);
    fb::Conexao conexao;
    conexao.conectar(banco.nome(), banco.parametros());

    Serie series[3];
    const std::function<void()> etapas[] = {
        [&] {
            listar(banco, true);
            const Medida m = medir(conexao, [&] { piso(conexao); });
            series[0].tempos.push_back(m.microssegundos);
            series[0].paginas.push_back(m.paginas);
        },
        [&] {
            listar(banco, false);
            const Medida m = medir(conexao, [&] { escritas(conexao); });
            series[1].tempos.push_back(m.microssegundos);
            series[1].paginas.push_back(m.paginas);
        },
        [&] {
            listar(banco, false);
            const Medida m = medir(conexao, [&] { reconstrucao(conexao); });
            series[2].tempos.push_back(m.microssegundos);
            series[2].paginas.push_back(m.paginas);
        },
    };
    // The order turns each round, so a drift of the machine weighs on all three.
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        for (int etapa = 0; etapa < 3; ++etapa) {
            etapas[(rodada + etapa) % 3]();
        }
        std::fprintf(stderr,
                     "%s rodada %d: piso %.1f us (%.2f pág.), escritas %.1f us (%.2f pág.), "
                     "reconstrução %.1f us (%.2f pág.)\n",
                     nome, rodada + 1, series[0].tempos.back(), series[0].paginas.back(),
                     series[1].tempos.back(), series[1].paginas.back(), series[2].tempos.back(),
                     series[2].paginas.back());
    }

    // Ratios are taken within each round, where the three ran back to back.
    std::vector<double> razoesPiso;
    std::vector<double> razoesEscritas;
    for (std::size_t i = 0; i < series[2].tempos.size(); ++i) {
        razoesPiso.push_back(series[2].tempos[i] / series[0].tempos[i]);
        razoesEscritas.push_back(series[2].tempos[i] / series[1].tempos[i]);
    }
    std::printf("%-9s  %8.1f  %8.1f  %8.1f  %6.2fx  %6.2fx  %5.2f  %5.2f  %5.2f\n", nome,
                mediana(series[0].tempos), mediana(series[1].tempos), mediana(series[2].tempos),
                mediana(razoesPiso), mediana(razoesEscritas), mediana(series[0].paginas),
                mediana(series[1].paginas), mediana(series[2].paginas));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        std::printf(
            "Reconstrução de produtos: %d produtos permitidos, metade listada; %d rodadas\n"
            "Por produto: microssegundos (medianas), razões da reconstrução (medianas das "
            "razões de cada rodada) e páginas gravadas\n",
            kProdutos, rodadas);
        std::printf("%-9s  %8s  %8s  %8s  %7s  %7s  %5s  %5s  %5s\n", "modo", "piso", "escritas",
                    "reconstr", "/piso", "/escr.", "pág.p", "pág.e", "pág.r");
        medirModo("embutido", teste::BancoTeste::Modo::Embutido, rodadas);
        medirModo("servidor", teste::BancoTeste::Modo::Servidor, rodadas);
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "ProdutosUsuario_bench: %s\n", erro.what());
        return 1;
    }
    return 0;
}
