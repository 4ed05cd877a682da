// Product-access rebuild against the work the database cannot avoid.
//
// A restricted user with 5,000 allowed products, half of them already listed. Four loops run
// on the same database in the same program, in rounds whose order turns, on the embedded engine
// and through the server on 127.0.0.1, each with forced writes on (sync) and off (async), every
// setting on a database of its own:
// - floor: 5,000 single-row updates prepared once, each followed by a commit retaining (every
//   product listed, so no insert);
// - honest floor: what the rebuild writes, without any read: mark all and commit, then for each
//   product the keep (listed) or the insert, each followed by a commit retaining, then the
//   sweep and commit;
// - rebuild: AtualizarProdutosUsuario;
// - reads: the rebuild's reads without its writes (the user, the count of "A" rows, the user's
//   rows and the allowed products), beside the honest floor the work no rebuild avoids.
// Then the end asked for at the first product, every product listed: the time from the call to
// its return, the 5,000 rows marked and kept again (a signal allows 1.5 s).
// Printed per product: the median time of each, the medians of the rebuild's ratios within each
// round, and the database pages written (MON$IO_STATS), which the machine's noise does not
// move. Each round goes to standard error.
//
// The embedded engine runs in this process, so its work is also timed as this process's CPU
// time, which the other jobs of a shared machine move far less than the clock.
//
// Usage: ProdutosUsuario_bench [rounds [sync|async [embutido|servidor]]]
//        (default 5 rounds, both settings, both engines)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Encerramento.h"
#include "support/BancoTeste.h"
#include "support/PlataformaFalsa.h"
#include "userdata/ProdutosUsuario.h"

extern char** environ;

using namespace melkora;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr int kProdutos = 5000;
constexpr std::int64_t kUsuario = 1;

const char* const kMarcar =
    " update cad_produto_usuario set st_situacao = 'A' where id_usuario = ?";
const char* const kManter =
    " update cad_produto_usuario cpu set cpu.st_situacao = 'M' where cpu.id_usuario = ? and "
    "cpu.id_produto = ?";
const char* const kIncluir =
    " INSERT INTO CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) VALUES (?,?,'I')";
const char* const kVarrer =
    " delete from cad_produto_usuario cpu where cpu.st_situacao = 'A' and cpu.id_usuario = ?";

struct Medida {
    double microssegundos;  // per product
    double cpu;             // this process's CPU microseconds per product
    double paginas;         // pages written per product
};

struct Serie {
    std::vector<double> tempos;
    std::vector<double> cpu;
    std::vector<double> paginas;
};

// User and system time of the whole process, the embedded engine's threads included.
double cpuMicrossegundos() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    const auto us = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
    return us(uso.ru_utime) + us(uso.ru_stime);
}

double mediana(std::vector<double> valores) {
    std::sort(valores.begin(), valores.end());
    return valores[valores.size() / 2];
}

std::int64_t lerInteiro(fb::Conexao& conexao, const std::string& sql) {
    fb::Consulta consulta(conexao);
    consulta.sql(sql);
    consulta.abrir();
    return consulta.inteiro("valor");
}

std::int64_t paginasGravadas(fb::Conexao& conexao) {
    return lerInteiro(conexao,
                      "select MON$PAGE_WRITES as valor from MON$IO_STATS where MON$STAT_GROUP = 0");
}

Medida medir(fb::Conexao& conexao, const std::function<void()>& trabalho) {
    const std::int64_t antes = paginasGravadas(conexao);
    const double cpuAntes = cpuMicrossegundos();
    const auto inicio = Relogio::now();
    trabalho();
    const auto duracao = Relogio::now() - inicio;
    const double cpu = cpuMicrossegundos() - cpuAntes;
    const std::int64_t depois = paginasGravadas(conexao);
    return {std::chrono::duration<double, std::micro>(duracao).count() / kProdutos, cpu / kProdutos,
            static_cast<double>(depois - antes) / kProdutos};
}

// Turns forced writes on or off with gfix, before the bench attaches. The server's password
// goes through the environment, not the command line.
void gravacaoForcada(const teste::BancoTeste& banco, bool ligada) {
    std::vector<std::string> argumentos{"gfix", "-write", ligada ? "sync" : "async", banco.nome()};
    std::vector<std::string> variaveis{"ISC_USER=" + banco.parametros().usuario,
                                       "ISC_PASSWORD=" + banco.parametros().senha};
    std::vector<char*> argv;
    for (auto& argumento : argumentos) {
        argv.push_back(argumento.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> ambiente;
    for (auto& variavel : variaveis) {
        ambiente.push_back(variavel.data());
    }
    for (char** variavel = environ; *variavel != nullptr; ++variavel) {
        ambiente.push_back(*variavel);
    }
    ambiente.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gfix", nullptr, nullptr, argv.data(), ambiente.data()) != 0) {
        throw std::runtime_error("gfix não pôde ser iniciado");
    }
    int estado = 0;
    if (waitpid(pid, &estado, 0) != pid || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        throw std::runtime_error("gfix -write falhou");
    }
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

// The rebuild's writes and commits, in its order, knowing which products are listed.
void pisoHonesto(fb::Conexao& conexao) {
    fb::Transacao transacao(conexao);
    fb::Consulta marcar(conexao, transacao);
    fb::Consulta manter(conexao, transacao);
    fb::Consulta incluir(conexao, transacao);
    fb::Consulta varrer(conexao, transacao);
    marcar.sql(kMarcar);
    manter.sql(kManter);
    incluir.sql(kIncluir);
    varrer.sql(kVarrer);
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

// CPU microseconds per product of each read of the loop below: the user and the count, the
// user's rows, the allowed products.
std::vector<double> partesLeitura[3];

void leituras(fb::Conexao& conexao) {
    double partes[3] = {};
    const auto ler = [&](int parte, const std::string& sql) {
        const double inicio = cpuMicrossegundos();
        fb::Consulta consulta(conexao);
        consulta.sql(sql);
        consulta.parametro(0, kUsuario);
        std::int64_t soma = 0;
        for (consulta.abrir(); !consulta.fimDados(); consulta.proximo()) {
            soma += consulta.inteiro("valor");
        }
        consulta.fechar();
        partes[parte] += (cpuMicrossegundos() - inicio) / kProdutos;
        return soma;
    };
    ler(0,
        "select id_usuario as valor, nm_usuario, NM_ACESSO, ST_RESTRICAO_PRO_SEG, "
        "ST_RESTRICAO_PRO_VENDA from sis_usuario where id_usuario = ?");
    ler(0,
        "select count(*) as valor from cad_produto_usuario cpu where cpu.st_situacao = 'A' and "
        "cpu.id_usuario = ?");
    ler(1, "select cpu.id_produto as valor from cad_produto_usuario cpu where cpu.id_usuario = ?");
    if (ler(2,
            "select cp.id_produto as valor from cad_produto cp inner join sis_usuario su on "
            "(su.id_usuario = ?) where 0=0  and (cp.st_venda = 'S') order by cp.id_produto") == 0) {
        throw std::runtime_error("nenhum produto lido");
    }
    for (int parte = 0; parte < 3; ++parte) {
        partesLeitura[parte].push_back(partes[parte]);
    }
}

void reconstrucao(fb::Conexao& conexao) {
    teste::PlataformaFalsa falsa;
    const std::string resultado =
        userdata::AtualizarProdutosUsuario(falsa.plataforma, kUsuario, "N", conexao);
    if (resultado != "OK") {
        throw std::runtime_error("a reconstrução terminou com " + resultado);
    }
}

// Asked to end at the first product with every product listed: the call marks the 5,000 rows,
// then puts them all back before it returns. Milliseconds from the start of the call.
double parada(fb::Conexao& conexao) {
    teste::PlataformaFalsa falsa;
    int perguntas = 0;
    falsa.ui.aoPerguntarPedido = [&] { return ++perguntas >= 2; };
    const auto inicio = Relogio::now();
    try {
        userdata::AtualizarProdutosUsuario(falsa.plataforma, kUsuario, "N", conexao);
        throw std::runtime_error("a reconstrução não parou");
    } catch (const ProgramaEncerrado&) {
    }
    const double ms = std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count();
    if (lerInteiro(conexao,
                   "select count(*) as valor from cad_produto_usuario where "
                   "st_situacao = 'A'") != 0) {
        throw std::runtime_error("a parada deixou linhas marcadas");
    }
    return ms;
}

void medirModo(const char* nome, teste::BancoTeste::Modo modo, bool forcada, int rodadas) {
    const std::string rotulo = std::string(nome) + (forcada ? " sync" : " async");
    teste::BancoTeste banco(modo);
    if (banco.nome().empty()) {
        std::printf("%-15s  (sem servidor Firebird ou sem senha: não medido)\n", rotulo.c_str());
        return;
    }
    preparar(banco);
    gravacaoForcada(banco, forcada);
    fb::Conexao conexao(fb::carregarCliente());
    conexao.conectar(banco.nome(), banco.parametros());
    if ((lerInteiro(conexao, "select MON$FORCED_WRITES as valor from MON$DATABASE") != 0) !=
        forcada) {
        throw std::runtime_error("gravação forçada não ficou como pedida em " + rotulo);
    }

    Serie series[4];
    for (auto& parte : partesLeitura) {
        parte.clear();
    }
    const auto etapa = [&](Serie& serie, bool todos, void (*trabalho)(fb::Conexao&)) {
        listar(banco, todos);
        const Medida m = medir(conexao, [&] { trabalho(conexao); });
        serie.tempos.push_back(m.microssegundos);
        serie.cpu.push_back(m.cpu);
        serie.paginas.push_back(m.paginas);
    };
    const std::function<void()> etapas[] = {
        [&] { etapa(series[0], true, piso); },
        [&] { etapa(series[1], false, pisoHonesto); },
        [&] { etapa(series[2], false, reconstrucao); },
        [&] { etapa(series[3], false, leituras); },
    };
    // The order turns each round, so a drift of the machine weighs on all four.
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        for (int i = 0; i < 4; ++i) {
            etapas[(rodada + i) % 4]();
        }
        std::fprintf(stderr,
                     "%s rodada %d: piso %.1f us (%.2f pág.), piso honesto %.1f us (%.2f pág.), "
                     "reconstrução %.1f us (%.2f pág.), leituras %.1f us; CPU: piso honesto "
                     "%.1f us, reconstrução %.1f us, leituras %.1f us\n",
                     rotulo.c_str(), rodada + 1, series[0].tempos.back(), series[0].paginas.back(),
                     series[1].tempos.back(), series[1].paginas.back(), series[2].tempos.back(),
                     series[2].paginas.back(), series[3].tempos.back(), series[1].cpu.back(),
                     series[2].cpu.back(), series[3].cpu.back());
    }

    // Ratios are taken within each round, where the four ran back to back.
    std::vector<double> razoesPiso;
    std::vector<double> razoesHonesto;
    std::vector<double> razoesComLeituras;
    std::vector<double> razoesCpu;
    std::vector<double> razoesCpuComLeituras;
    for (std::size_t i = 0; i < series[2].tempos.size(); ++i) {
        razoesCpu.push_back(series[2].cpu[i] / series[1].cpu[i]);
        razoesCpuComLeituras.push_back(series[2].cpu[i] / (series[1].cpu[i] + series[3].cpu[i]));
        razoesPiso.push_back(series[2].tempos[i] / series[0].tempos[i]);
        razoesHonesto.push_back(series[2].tempos[i] / series[1].tempos[i]);
        razoesComLeituras.push_back(series[2].tempos[i] /
                                    (series[1].tempos[i] + series[3].tempos[i]));
    }
    std::printf("%-15s  %8.1f  %8.1f  %8.1f  %6.2fx  %6.2fx  %5.2f  %5.2f  %5.2f  %6.1f  %6.2fx\n",
                rotulo.c_str(), mediana(series[0].tempos), mediana(series[1].tempos),
                mediana(series[2].tempos), mediana(razoesPiso), mediana(razoesHonesto),
                mediana(series[0].paginas), mediana(series[1].paginas), mediana(series[2].paginas),
                mediana(series[3].tempos), mediana(razoesComLeituras));
    std::printf(
        "%-15s  CPU deste processo por produto: piso honesto %.1f us, reconstrução %.1f us, "
        "leituras %.1f us; reconstrução / honesto %.2fx, / (honesto + leituras) %.2fx\n",
        rotulo.c_str(), mediana(series[1].cpu), mediana(series[2].cpu), mediana(series[3].cpu),
        mediana(razoesCpu), mediana(razoesCpuComLeituras));
    std::printf(
        "%-15s  leituras, CPU por produto: usuário e contagem %.2f us, linhas do usuário "
        "%.2f us, produtos permitidos %.2f us\n",
        rotulo.c_str(), mediana(partesLeitura[0]), mediana(partesLeitura[1]),
        mediana(partesLeitura[2]));

    std::vector<double> paradas;
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        listar(banco, true);
        paradas.push_back(parada(conexao));
    }
    std::printf("%-15s  parada no 1º produto, %d linhas marcadas e restauradas: %.0f ms\n",
                rotulo.c_str(), kProdutos, mediana(paradas));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string so = argc > 2 ? argv[2] : "";
    const std::string motor = argc > 3 ? argv[3] : "";
    try {
        std::printf(
            "Reconstrução de produtos: %d produtos permitidos, metade listada; %d rodadas\n"
            "Por produto: microssegundos (medianas), razões da reconstrução (medianas das "
            "razões de cada rodada) e páginas gravadas\n",
            kProdutos, rodadas);
        std::printf("%-15s  %8s  %8s  %8s  %7s  %7s  %5s  %5s  %5s  %6s  %7s\n", "modo", "piso",
                    "honesto", "reconstr", "/piso", "/hon.", "pág.p", "pág.h", "pág.r", "leit.",
                    "/(h+l)");
        std::fflush(stdout);
        for (const bool forcada : {true, false}) {
            if (so == (forcada ? "async" : "sync")) {
                continue;
            }
            if (motor != "servidor") {
                medirModo("embutido", teste::BancoTeste::Modo::Embutido, forcada, rodadas);
            }
            if (motor != "embutido") {
                medirModo("servidor", teste::BancoTeste::Modo::Servidor, forcada, rodadas);
            }
        }
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "ProdutosUsuario_bench: %s\n", erro.what());
        return 1;
    }
    return 0;
}
