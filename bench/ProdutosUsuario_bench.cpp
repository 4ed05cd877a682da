// Product-access rebuild against the work the database cannot avoid.
//
// A restricted user with 5,000 allowed products, half of them already listed. The floor is a
// loop of 5,000 single-row updates prepared once, each followed by a commit retaining, run in
// the same program on the same database. A second reference writes the rows the rebuild
// writes (2,500 updates and 2,500 inserts, each committed) without its lookups, queries and
// sweep: an insert also writes an index page, which no update of the floor does. All three are
// timed on the embedded engine and through the server on 127.0.0.1, in alternating rounds; the
// medians are printed per product.
//
// Usage: produtos_usuario_bench [rounds]   (default 3)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "support/BancoTeste.h"
#include "support/PlataformaFalsa.h"
#include "userdata/ProdutosUsuario.h"

using namespace melkora;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr int kProdutos = 5000;
constexpr int kUsuario = 1;

double mediana(std::vector<double> valores) {
    std::sort(valores.begin(), valores.end());
    return valores[valores.size() / 2];
}

double microssegundosPorProduto(Relogio::duration duracao) {
    return std::chrono::duration<double, std::micro>(duracao).count() / kProdutos;
}

// The user's rows: every product listed ("todos") or only the even ones.
void listar(const teste::BancoTeste& banco, bool todos) {
    banco.executar("delete from CAD_PRODUTO_USUARIO");
    banco.executar("insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) select " +
                   std::to_string(kUsuario) + ", ID_PRODUTO, 'M' from CAD_PRODUTO" +
                   (todos ? std::string() : std::string(" where mod(ID_PRODUTO, 2) = 0")));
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

Relogio::duration piso(fb::Conexao& conexao) {
    fb::Transacao transacao(conexao);
    fb::Consulta atualizar(conexao, transacao);
    atualizar.sql(
        " update cad_produto_usuario cpu set cpu.st_situacao = 'M' where cpu.id_usuario = ? and "
        "cpu.id_produto = ?");
    const auto inicio = Relogio::now();
    for (int produto = 1; produto <= kProdutos; ++produto) {
        atualizar.parametro(0, std::int64_t{kUsuario});
        atualizar.parametro(1, std::int64_t{produto});
        atualizar.executar();
        transacao.commitRetaining();
    }
    return Relogio::now() - inicio;
}

// The rebuild's writes alone, on a half-listed user: Keep for listed products, Insert for the
// others, each committed.
Relogio::duration escritas(fb::Conexao& conexao) {
    fb::Transacao transacao(conexao);
    fb::Consulta manter(conexao, transacao);
    fb::Consulta incluir(conexao, transacao);
    manter.sql(
        " update cad_produto_usuario cpu set cpu.st_situacao = 'M' where cpu.id_usuario = ? and "
        "cpu.id_produto = ?");
    incluir.sql(
        " INSERT INTO CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) VALUES (?,?,'I')");
    const auto inicio = Relogio::now();
    for (int produto = 1; produto <= kProdutos; ++produto) {
        fb::Consulta& comando = produto % 2 == 0 ? manter : incluir;
        comando.parametro(0, std::int64_t{kUsuario});
        comando.parametro(1, std::int64_t{produto});
        comando.executar();
        transacao.commitRetaining();
    }
    return Relogio::now() - inicio;
}

Relogio::duration reconstrucao(fb::Conexao& conexao) {
    teste::PlataformaFalsa falsa;
    const auto inicio = Relogio::now();
    const std::string resultado =
        userdata::AtualizarProdutosUsuario(falsa.plataforma, kUsuario, "N", conexao);
    const auto duracao = Relogio::now() - inicio;
    if (resultado != "OK") {
        throw std::runtime_error("a reconstrução terminou com " + resultado);
    }
    return duracao;
}

void medir(const char* nome, teste::BancoTeste::Modo modo, int rodadas) {
    teste::BancoTeste banco(modo);
    if (banco.nome().empty()) {
        std::printf("%-9s  (sem servidor Firebird ou sem senha: não medido)\n", nome);
        return;
    }
    preparar(banco);
    fb::Conexao conexao;
    conexao.conectar(banco.nome(), banco.parametros());

    std::vector<double> pisos;
    std::vector<double> apenasEscritas;
    std::vector<double> reconstrucoes;
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        listar(banco, true);
        pisos.push_back(microssegundosPorProduto(piso(conexao)));
        listar(banco, false);
        apenasEscritas.push_back(microssegundosPorProduto(escritas(conexao)));
        listar(banco, false);
        reconstrucoes.push_back(microssegundosPorProduto(reconstrucao(conexao)));
    }
    const double p = mediana(pisos);
    const double e = mediana(apenasEscritas);
    const double r = mediana(reconstrucoes);
    std::printf("%-9s  %9.1f  %9.1f  %9.1f  %6.2fx  %6.2fx\n", nome, p, e, r, r / p, r / e);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        std::printf(
            "Reconstrução de produtos: %d produtos permitidos, metade listada; mediana de %d "
            "rodadas\n",
            kProdutos, rodadas);
        std::printf("µs por produto; razão = reconstrução / piso e reconstrução / escritas\n");
        std::printf("%-9s  %9s  %9s  %9s  %7s  %7s\n", "modo", "piso", "escritas", "reconstr.",
                    "/piso", "/escr.");
        medir("embutido", teste::BancoTeste::Modo::Embutido, rodadas);
        medir("servidor", teste::BancoTeste::Modo::Servidor, rodadas);
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "produtos_usuario_bench: %s\n", erro.what());
        return 1;
    }
    return 0;
}
