// One watch tick, measured in parts: the process check with 1,000 processes in /proc, the
// flag-file test, and the membership test of the pending-operation watch against 10,000
// recorded ids; then whole ticks on a real embedded database. Prints medians, then the tick and
// each of its parts beside its own floor, measured in turns: the walk against one walk of /proc
// reading only each process's `exe` link, the department watch against one indexed query
// prepared once, the membership test against lookups in a set built beforehand, the flag-file
// test against one read of the file; and the whole tick against walk floor + one query.
#include <dirent.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "checks/PendenciasDepto.h"
#include "config/ConexaoLiberada.h"
#include "db/LeituraCampos.h"
#include "platform/Arquivos.h"
#include "platform/Processos.h"
#include "platform/ProcuraProcessos.h"
#include "platform/Texto.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PlataformaFalsa.h"
#include "support/ProcessoAuxiliar.h"

using namespace melkora;
using Relogio = std::chrono::steady_clock;

namespace {

// CPU time of the whole process (the embedded engine's threads included): on a shared machine
// it is steadier than the wall clock, which the report gives beside it.
double CpuMs() {
    timespec agora{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &agora);
    return agora.tv_sec * 1e3 + agora.tv_nsec / 1e6;
}

struct Medida {
    double cpu;
    double parede;
};

Medida Mediana(int vezes, const std::function<void()>& medir) {
    std::vector<double> cpu;
    std::vector<double> parede;
    for (int i = 0; i < vezes; ++i) {
        const auto inicio = Relogio::now();
        const double inicioCpu = CpuMs();
        medir();
        cpu.push_back(CpuMs() - inicioCpu);
        parede.push_back(
            std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count());
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(parede.begin(), parede.end());
    return {cpu[vezes / 2], parede[vezes / 2]};
}

// Each of `medir` once per turn, `turnos` times; the median of each. The embedded engine's own
// threads go on working for a moment after a commit: each figure's CPU is taken a little after
// its end, so that this work counts for what caused it and not for the next one measured.
std::vector<Medida> EmTurnos(int turnos, const std::vector<std::function<void()>>& medir) {
    std::vector<std::vector<double>> cpu(medir.size());
    std::vector<std::vector<double>> parede(medir.size());
    for (int vez = 0; vez < turnos; ++vez) {
        for (std::size_t i = 0; i < medir.size(); ++i) {
            const auto inicio = Relogio::now();
            const double inicioCpu = CpuMs();
            medir[i]();
            parede[i].push_back(
                std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            cpu[i].push_back(CpuMs() - inicioCpu);
        }
    }
    std::vector<Medida> medianas;
    for (std::size_t i = 0; i < medir.size(); ++i) {
        std::sort(cpu[i].begin(), cpu[i].end());
        std::sort(parede[i].begin(), parede[i].end());
        medianas.push_back({cpu[i][cpu[i].size() / 2], parede[i][parede[i].size() / 2]});
    }
    return medianas;
}

void Relatar(const char* rotulo, Medida medida) {
    std::printf("%-48s %9.3f ms CPU %9.3f ms wall\n", rotulo, medida.cpu, medida.parede);
}

// Processes in /proc, or only those of a higher id than `acima`.
int ContarProcessos(std::int64_t acima = -1) {
    int n = 0;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
        const std::string nome = entrada.path().filename();
        if (std::all_of(nome.begin(), nome.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            n += std::stoll(nome) > acima;
        }
    }
    return n;
}

std::int64_t MaiorProcesso() {
    std::int64_t maior = 0;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
        const std::string nome = entrada.path().filename();
        if (std::all_of(nome.begin(), nome.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            maior = std::max<std::int64_t>(maior, std::stoll(nome));
        }
    }
    return maior;
}

std::int64_t LimiteProcessos() {
    const auto texto = platform::arquivos::lerArquivo("/proc/sys/kernel/pid_max", 64);
    return texto ? std::stoll(*texto) : 32768;
}

std::string Ids(int primeiro, int quantos) {
    std::string lista;
    for (int id = primeiro; id < primeiro + quantos; ++id) {
        lista += (lista.empty() ? "" : ";") + std::to_string(id);
    }
    return lista;
}

// The membership test of one tick: `linhas` rows from the database against the recorded text.
Medida Pertinencia(int registrados, int linhas, int primeiraLinha) {
    std::vector<std::string> resultado;
    for (int id = primeiraLinha; id < primeiraLinha + linhas; ++id) {
        resultado.push_back(std::to_string(id));
    }
    const std::string lista = Ids(1, registrados);
    return Mediana(11, [&] {
        std::string copia = lista;
        checks::OperacoesRegistradas registradas(copia);
        int novos = 0;
        for (const auto& id : resultado) {
            novos += registradas.registrarSeNova(id);
        }
    });
}

// The same with a plain substring search over the text, for comparison.
Medida PertinenciaPorTrecho(int registrados, int linhas, int primeiraLinha) {
    const std::string lista = Ids(1, registrados);
    return Mediana(3, [&] {
        std::string copia = lista;
        for (int id = primeiraLinha; id < primeiraLinha + linhas; ++id) {
            const std::string texto = std::to_string(id);
            if (copia.find(texto) == std::string::npos) {
                copia += ";" + texto;
            }
        }
    });
}

// The floor of a process scan: readdir of /proc and readlink of each process's `exe`. With
// `pararNoErp`, up to the first executable under one of the ERP's names, where a tick's walk
// stops too (another job may run a stand-in under them, at any id). The number of processes
// read.
int PisoProcessos(bool pararNoErp = false) {
    int lidos = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    char caminho[sizeof(dirent::d_name) + 16];
    char destino[4096];
    while (const dirent* entrada = readdir(proc)) {
        if (entrada->d_name[0] < '0' || entrada->d_name[0] > '9') {
            continue;
        }
        std::snprintf(caminho, sizeof caminho, "/proc/%s/exe", entrada->d_name);
        const ssize_t tamanho = readlink(caminho, destino, sizeof destino - 1);
        ++lidos;
        if (pararNoErp && tamanho > 0) {
            destino[tamanho] = '\0';
            const char* barra = std::strrchr(destino, '/');
            const char* nome = barra == nullptr ? destino : barra + 1;
            if (strcasecmp(nome, "melkoraEmpresa.exe") == 0 ||
                strcasecmp(nome, "melkoraEmpresa4.exe") == 0) {
                break;
            }
        }
    }
    closedir(proc);
    return lidos;
}

// The scan as it was: every process's folder opened and its command line read, once per name.
bool ProcessoEmExecucaoAntes(const std::string& nome) {
    const std::string procurado = platform::texto::maiusculasAscii(nome);
    auto confere = [&](const std::string& executavel) {
        if (executavel.empty()) {
            return false;
        }
        const std::string maiusculo = platform::texto::maiusculasAscii(executavel);
        return platform::arquivos::nomeDe(maiusculo) == procurado || maiusculo == procurado;
    };
    bool encontrado = false;
    for (const auto& processo : platform::processos::listar()) {
        if (confere(processo.executavel) || confere(processo.primeiraPalavra)) {
            encontrado = true;
        }
    }
    return encontrado;
}

void Razao(const char* rotulo, Medida medida, Medida piso) {
    std::printf("%-48s %9.2fx CPU %9.2fx wall\n", rotulo, medida.cpu / piso.cpu,
                medida.parede / piso.parede);
}

}  // namespace

int main() {
    teste::TravaProcessosErp trava;
    teste::InstalacaoErp erp;

    // Processes up to 1,000 in /proc; the ERP stand-in comes last (the highest id, chosen when
    // the system lets us), so a walk that stops at it has passed every other process.
    std::vector<std::unique_ptr<teste::ProcessoAuxiliar>> processos;
    while (ContarProcessos() < 999) {
        processos.push_back(std::make_unique<teste::ProcessoAuxiliar>(
            "/bin/sleep", std::vector<std::string>{"sleep", "3600"}));
    }
    const std::string programaErp =
        teste::CopiarSleep(erp.raiz.criarPasta("bin"), "melkoraEmpresa4.exe");
    const std::vector<std::string> argumentosErp = {"melkoraEmpresa4.exe", "3600"};
    for (int tentativa = 0; tentativa < 20 && processos.size() < 1000; ++tentativa) {
        const std::int64_t id = MaiorProcesso() + 1;
        if (id >= LimiteProcessos()) {
            break;
        }
        try {
            processos.push_back(std::make_unique<teste::ProcessoAuxiliar>(
                programaErp, argumentosErp, std::nullopt, static_cast<pid_t>(id)));
        } catch (const std::system_error&) {
            // taken meanwhile, or not ours to choose
        }
    }
    if (processos.size() < 1000) {
        processos.push_back(std::make_unique<teste::ProcessoAuxiliar>(programaErp, argumentosErp));
    }
    std::printf("processes in /proc: %d; after the ERP stand-in: %d\n\n", ContarProcessos(),
                ContarProcessos(processos.back()->pid()));

    const Medida pisoProcessos = Mediana(21, [] { PisoProcessos(); });
    Relatar("floor: readdir + readlink of exe", pisoProcessos);
    const Medida antesUm = Mediana(21, [] { ProcessoEmExecucaoAntes("melkoraEmpresa.exe"); });
    Relatar("before: one scan (folder, exe, cmdline)", antesUm);
    const Medida antesTique = Mediana(21, [] {
        if (!ProcessoEmExecucaoAntes("melkoraEmpresa.exe")) {
            ProcessoEmExecucaoAntes("melkoraEmpresa4.exe");
        }
    });
    Relatar("before: process check of a tick (two scans)", antesTique);
    platform::ProcuraProcessos procura({"melkoraEmpresa.exe", "melkoraEmpresa4.exe"});
    procura.algumEmExecucao();  // the first call reads every command line once
    const Medida agoraTique = Mediana(21, [&] { procura.algumEmExecucao(); });
    Relatar("now: process check of a tick (one walk)", agoraTique);
    platform::ProcuraProcessos ausente({"melkoraAusente.exe"});
    ausente.algumEmExecucao();
    const Medida agoraAusente = Mediana(21, [&] { ausente.algumEmExecucao(); });
    Relatar("now: the same, no such process (whole walk)", agoraAusente);
    Relatar("now: first call (every command line read)", Mediana(5, [] {
                platform::ProcuraProcessos({"melkoraAusente.exe"}).algumEmExecucao();
            }));
    Razao("before: one scan / floor", antesUm, pisoProcessos);
    Razao("before: tick's check / floor", antesTique, pisoProcessos);
    Razao("now: tick's check / floor", agoraTique, pisoProcessos);
    Razao("now: whole walk without a match / floor", agoraAusente, pisoProcessos);

    erp.configurar("", erp.pastaServidor() + "/", "ERP.FDB");
    erp.raiz.escrever("Servidor/Conectado.txt", "CONECTADO\r\n");
    teste::PlataformaFalsa falsa;
    Relatar("flag-file test",
            Mediana(101, [&] { config::ConexaoLiberada(erp.pastaPrograma(), falsa.ui); }));

    std::printf("\nmembership test, recorded ids x rows of one tick:\n");
    for (int n : {1000, 10000, 100000}) {
        const std::string rotulo = "  " + std::to_string(n) + " x " + std::to_string(n);
        Relatar((rotulo + ", all rows new").c_str(), Pertinencia(n, n, n + 1));
        Relatar((rotulo + ", all rows known").c_str(), Pertinencia(n, n, 1));
    }
    Relatar("  10000 x 10000 new, by substring search", PertinenciaPorTrecho(10000, 10000, 10001));

    // Whole ticks: 10,000 pending operations recorded, none new.
    teste::BancoTeste banco;
    banco.script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_AVISAR_PEND_DEPTO) values (1, 'ana', "
        "'S');\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n"
        "execute block as declare i integer = 1; begin while (i <= 10000) do begin insert into "
        "MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (:i, 1); i = i + 1; end "
        "end;\n");
    // The index an ERP keeps for the situation's foreign key: the department query then reads
    // the pending operations only.
    banco.executar(
        "create index IX_MOV_NF_COMERCIO_SITUACAO on MOV_NF_COMERCIO (ID_SITUACAO_ORCAMENTO)");
    erp.configurarBanco(banco.nome());
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));
    frm.conectar(banco.nome(), 1);
    frm.sessao()->departamentos = "-344";
    frm.VerificarPendenciasDepto(true);
    std::printf("\n");
    const Medida depto10k = Mediana(11, [&] { frm.MonitorarPendenciasDepto(); });
    Relatar("department watch, 10000 rows (embedded)", depto10k);
    const Medida tique10k = Mediana(11, [&] { frm.Timer1Timer(); });
    Relatar("whole tick, 10000 rows (embedded)", tique10k);

    // The department part against its rows: the same with 1,000 and 10 pending operations.
    frm.sessao()->departamentos = "-345";
    banco.executar("insert into FIX_SITUACAO_ORCAMENTO values (2, -345)");
    banco.executar(
        "update MOV_NF_COMERCIO set ID_SITUACAO_ORCAMENTO = 2 where ID_NF_COMERCIO <= 1000");
    frm.VerificarPendenciasDepto(false);
    const Medida depto1k = Mediana(11, [&] { frm.MonitorarPendenciasDepto(); });
    Relatar("department watch, 1000 rows (embedded)", depto1k);
    frm.sessao()->departamentos = "-346";
    banco.executar("insert into FIX_SITUACAO_ORCAMENTO values (3, -346)");
    banco.executar(
        "update MOV_NF_COMERCIO set ID_SITUACAO_ORCAMENTO = 3 where ID_NF_COMERCIO <= 10");
    frm.VerificarPendenciasDepto(false);
    const Medida depto10 = Mediana(11, [&] { frm.MonitorarPendenciasDepto(); });
    Relatar("department watch, 10 rows (embedded)", depto10);
    std::printf("%-48s %9.3f ms CPU per 1000 rows (10k), %.3f (1k)\n",
                "department watch, cost per row", (depto10k.cpu - depto10.cpu) / 9.99,
                (depto1k.cpu - depto10.cpu) / 0.99);
    // The tick and each of its parts beside its own floor, all measured in turns, so that the
    // load of a shared machine weighs on every figure alike.
    fb::Consulta indexada(frm.sessao()->conexao());
    indexada.sql("select NM_ACESSO from SIS_USUARIO where ID_USUARIO = ?");
    indexada.parametro(0, std::int64_t{1});
    // The membership test of this tick (10 rows, all recorded), and its floor: a lookup of each
    // row in a set built before the tick.
    std::vector<std::string> linhas;
    for (int id = 1; id <= 10; ++id) {
        linhas.push_back(std::to_string(id));
    }
    const std::string registradas = Ids(1, 10);
    const std::unordered_set<std::string> conjunto(linhas.begin(), linhas.end());
    const std::string conectado = erp.pastaServidor() + "/Conectado.txt";
    // The department part's own floor: its two statements (the warning flag and the department
    // query), prepared once, run bare in one transaction, the rows fetched and nothing read.
    fb::Consulta flagNua(frm.sessao()->conexao());
    flagNua.sql(db::SqlLerCampoUsuario("ST_AVISAR_PEND_DEPTO", 1));
    fb::Consulta deptoNua(frm.sessao()->conexao());
    deptoNua.sql(checks::SqlPendenciasDepto(frm.sessao()->departamentos));
    std::vector<std::function<void()>> turno = {
        [&] { frm.Timer1Timer(); },
        [&] { procura.algumEmExecucao(); },
        [] { PisoProcessos(true); },
        [&] { frm.MonitorarPendenciasDepto(); },
        [&] {
            indexada.abrir();
            indexada.fechar();
        },
        [&] {
            std::string copia = registradas;
            checks::OperacoesRegistradas registro(copia);
            int novos = 0;
            for (const auto& id : linhas) {
                novos += registro.registrarSeNova(id);
            }
        },
        [&] {
            int novos = 0;
            for (const auto& id : linhas) {
                novos += !conjunto.contains(id);
            }
        },
        [&] { config::ConexaoLiberada(erp.pastaPrograma(), falsa.ui); },
        [&] { platform::arquivos::lerPrimeiraLinha(conectado, 64); },
        [&] {
            flagNua.abrir();
            for (deptoNua.abrir(); !deptoNua.fimDados(); deptoNua.proximo()) {
            }
            deptoNua.fechar();
            flagNua.fechar();
        },
        [&] { ausente.algumEmExecucao(); },
        [] { PisoProcessos(); },
    };
    const std::vector<Medida> m = EmTurnos(51, turno);
    const Medida& tique = m[0];
    const Medida piso{m[2].cpu + m[4].cpu, m[2].parede + m[4].parede};
    Relatar("whole tick, 10 rows (embedded)", tique);
    Relatar("  walk: the tick's process check", m[1]);
    Relatar("  floor: readdir + readlink of exe, up to the ERP", m[2]);
    Relatar("  walk without a match (the whole of /proc)", m[10]);
    Relatar("  floor: readdir + readlink of exe, all", m[11]);
    Relatar("  query: the department watch, 10 rows", m[3]);
    Relatar("  floor: one indexed query, prepared once", m[4]);
    Relatar("  floor: its two statements bare", m[9]);
    Relatar("  membership: 10 rows, 10 recorded", m[5]);
    Relatar("  floor: 10 lookups in a set kept", m[6]);
    Relatar("  flag-file test", m[7]);
    Relatar("  floor: one read of the flag file", m[8]);
    std::printf("\n");
    std::printf("%-48s %9d of %d processes\n", "the tick's walk stops at the ERP's",
                PisoProcessos(true), PisoProcessos());
    Razao("walk / its floor", m[1], m[2]);
    Razao("walk without a match / its floor", m[10], m[11]);
    Razao("query / one indexed query", m[3], m[4]);
    Razao("query / its two statements bare", m[3], m[9]);
    Razao("membership / its floor", m[5], m[6]);
    Razao("flag-file test / one read of the file", m[7], m[8]);
    Razao("whole tick, 10 rows / (floor + one query)", tique, piso);
    Razao("  goal                                  <=", Medida{1.1, 1.1}, Medida{1, 1});
    return falsa.ui.mensagens1.empty() && !falsa.ui.encerrada ? 0 : 1;
}
