// What many desktops cost the Firebird server: every simulated desktop has its own main window
// and connection to the server on 127.0.0.1:3050 and runs the database part of the watch tick
// (MonitorarPendenciasDepto, the program's own code and statements) every 10 s, first at phases
// spread over the period as desktops that logged in at different times, then all at the same
// instant. Prints the server process's CPU (from /proc), the tick's latency and the rows the
// server read, beside the plan of the department query.
//
// Usage: escala_bench [seconds] [--sem-indice] [--desktops=N] [--pendentes=N] [--mudancas=S]
//                     [--porta=P]
//   seconds       length of the spread run (default 20)
//   --sem-indice  no index on MOV_NF_COMERCIO.ID_SITUACAO_ORCAMENTO (the ERP's foreign key)
//   --desktops    simulated desktops (default 100)
//   --pendentes   operations pending in the eight departments (default 3000 of 100,000)
//   --mudancas    seconds between two ERP changes during the spread run: a new pending
//                 operation, an old one invoiced (default 10; 0 for none)
//   --porta       the server's port on 127.0.0.1 (default 3050; bench/escala.sh starts a server of
//                 its own on another one, so that no other database shares its figures)
// Needs the server and its SYSDBA password, as the server tests do.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checks/PendenciasDepto.h"
#include "db/LeituraCampos.h"
#include "platform/firebird/Banco.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PlataformaFalsa.h"
#include "userdata/DepartamentosUsuario.h"

using namespace melkora;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr int kOperacoes = 100000;
constexpr auto kPeriodo = std::chrono::seconds(10);
constexpr int kDepartamentos = 8;
constexpr int kSituacoesPorDepto = 3;
constexpr int kSituacoesAbertas = kDepartamentos * kSituacoesPorDepto;  // 1..24
constexpr int kSituacoesFechadas = 4;  // 25..28: invoiced, cancelled, ...; no department
constexpr int kRajadas = 3;

struct Opcoes {
    int segundos = 20;
    bool semIndice = false;
    int desktops = 100;
    int pendentes = 3000;
    int mudancas = 10;
    int porta = 3050;
};

Opcoes LerOpcoes(int argc, char** argv) {
    Opcoes opcoes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto valor = [&](const std::string& nome) { return std::atoi(arg.c_str() + nome.size()); };
        if (arg == "--sem-indice") {
            opcoes.semIndice = true;
        } else if (arg.rfind("--desktops=", 0) == 0) {
            opcoes.desktops = std::max(1, valor("--desktops="));
        } else if (arg.rfind("--pendentes=", 0) == 0) {
            opcoes.pendentes = std::clamp(valor("--pendentes="), 0, kOperacoes / 2);
        } else if (arg.rfind("--porta=", 0) == 0) {
            opcoes.porta = valor("--porta=");
        } else if (arg.rfind("--mudancas=", 0) == 0) {
            opcoes.mudancas = std::max(0, valor("--mudancas="));
        } else if (!arg.empty() && arg[0] != '-') {
            opcoes.segundos = std::max(1, std::atoi(arg.c_str()));
        } else {
            throw std::invalid_argument("opção desconhecida: " + arg);
        }
    }
    return opcoes;
}

// --- the server process, from /proc ---

std::vector<std::string> SoquetesEscutando(int porta) {
    std::vector<std::string> inodes;
    for (const char* tabela : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream arquivo(tabela);
        std::string linha;
        std::getline(arquivo, linha);  // header
        while (std::getline(arquivo, linha)) {
            std::istringstream campos(linha);
            std::string sl, local, remoto, estado, ignorado, inode;
            campos >> sl >> local >> remoto >> estado;
            for (int i = 0; i < 5; ++i) {
                campos >> ignorado;
            }
            campos >> inode;
            const auto doisPontos = local.rfind(':');
            if (estado == "0A" && doisPontos != std::string::npos &&
                std::stoi(local.substr(doisPontos + 1), nullptr, 16) == porta) {
                inodes.push_back("socket:[" + inode + "]");
            }
        }
    }
    return inodes;
}

bool Numero(const std::string& texto) {
    return !texto.empty() &&
           std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<int> Processos() {
    std::vector<int> pids;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
        const std::string nome = entrada.path().filename();
        if (Numero(nome)) {
            pids.push_back(std::stoi(nome));
        }
    }
    return pids;
}

// The process that holds the listening socket of the port; else one named "firebird".
int ProcessoServidor(int porta) {
    const auto inodes = SoquetesEscutando(porta);
    for (int pid : Processos()) {
        std::error_code erro;
        for (const auto& fd :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", erro)) {
            std::error_code erroLink;
            const auto alvo = std::filesystem::read_symlink(fd.path(), erroLink);
            if (!erroLink &&
                std::find(inodes.begin(), inodes.end(), alvo.string()) != inodes.end()) {
                return pid;
            }
        }
    }
    for (int pid : Processos()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string nome;
        std::getline(comm, nome);
        if (nome == "firebird" || nome == "fb_smp_server") {
            return pid;
        }
    }
    return 0;
}

// Fields of /proc/<pid>/stat after the command name: [0] is field 3 (state).
std::vector<std::string> CamposStat(int pid) {
    std::ifstream arquivo("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    std::getline(arquivo, linha);
    const auto fim = linha.rfind(')');
    std::vector<std::string> campos;
    if (fim == std::string::npos) {
        return campos;
    }
    std::istringstream resto(linha.substr(fim + 1));
    for (std::string campo; resto >> campo;) {
        campos.push_back(campo);
    }
    return campos;
}

// CPU seconds of the server: the process with its live descendants (a server that forks per
// attachment) and the children it already reaped.
double CpuServidor(int pid) {
    const double tique = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::vector<int> familia{pid};
    std::vector<std::pair<int, int>> pais;  // pid, parent
    for (int outro : Processos()) {
        const auto campos = CamposStat(outro);
        if (campos.size() > 1) {
            pais.emplace_back(outro, std::stoi(campos[1]));
        }
    }
    for (std::size_t i = 0; i < familia.size(); ++i) {
        for (const auto& [filho, pai] : pais) {
            if (pai == familia[i]) {
                familia.push_back(filho);
            }
        }
    }
    double total = 0;
    for (std::size_t i = 0; i < familia.size(); ++i) {
        const auto campos = CamposStat(familia[i]);
        if (campos.size() < 15) {
            continue;
        }
        total += std::stod(campos[11]) + std::stod(campos[12]);  // utime, stime
        if (i == 0) {
            total += std::stod(campos[13]) + std::stod(campos[14]);  // cutime, cstime
        }
    }
    return total / tique;
}

// What the server holds: resident memory, threads and open files.
struct Posse {
    double rssMb = 0;
    double threads = 0;
    double arquivos = 0;
};

Posse LerPosse(int pid) {
    Posse posse;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string linha; std::getline(status, linha);) {
        if (linha.rfind("VmRSS:", 0) == 0) {
            posse.rssMb = std::atof(linha.c_str() + 6) / 1024.0;
        } else if (linha.rfind("Threads:", 0) == 0) {
            posse.threads = std::atof(linha.c_str() + 8);
        }
    }
    std::error_code erro;
    for (auto it =
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", erro);
         !erro && it != std::filesystem::directory_iterator(); it.increment(erro)) {
        ++posse.arquivos;
    }
    return posse;
}

// Bytes this process received from and sent to the server over all its connections to the
// port, from the kernel's counters of each socket.
struct Trafego {
    double recebidos = 0;
    double enviados = 0;
};

Trafego LerTrafego(int porta) {
    std::vector<std::string> inodes;
    for (const char* tabela : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream arquivo(tabela);
        std::string linha;
        std::getline(arquivo, linha);  // header
        while (std::getline(arquivo, linha)) {
            std::istringstream campos(linha);
            std::string sl, local, remoto, ignorado, inode;
            campos >> sl >> local >> remoto;
            for (int i = 0; i < 6; ++i) {
                campos >> ignorado;
            }
            campos >> inode;
            const auto doisPontos = remoto.rfind(':');
            if (doisPontos != std::string::npos &&
                std::stoi(remoto.substr(doisPontos + 1), nullptr, 16) == porta) {
                inodes.push_back("socket:[" + inode + "]");
            }
        }
    }
    Trafego trafego;
    std::error_code erro;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", erro);
         !erro && it != std::filesystem::directory_iterator(); it.increment(erro)) {
        std::error_code erroLink;
        const auto alvo = std::filesystem::read_symlink(it->path(), erroLink).string();
        if (erroLink || std::find(inodes.begin(), inodes.end(), alvo) == inodes.end()) {
            continue;
        }
        tcp_info info{};
        socklen_t tamanho = sizeof info;
        const int fd = std::atoi(it->path().filename().c_str());
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &tamanho) == 0) {
            trafego.recebidos += static_cast<double>(info.tcpi_bytes_received);
            trafego.enviados += static_cast<double>(info.tcpi_bytes_acked);
        }
    }
    return trafego;
}

// A thousand connections need more open files than a shell's usual soft limit.
void AbrirLimiteArquivos() {
    rlimit limite{};
    if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
        limite.rlim_cur = limite.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limite);
    }
}

// Database files the server has open besides the security database and ours: their work
// would count as ours.
std::vector<std::string> OutrosBancos(int pid, const std::filesystem::path& nosso) {
    std::vector<std::string> outros;
    std::error_code erro;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", erro)) {
        std::error_code erroLink;
        const std::string alvo = std::filesystem::read_symlink(fd.path(), erroLink).string();
        std::string maiusculo = alvo;
        std::transform(maiusculo.begin(), maiusculo.end(), maiusculo.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const bool banco =
            maiusculo.size() > 4 && (maiusculo.ends_with(".FDB") || maiusculo.ends_with(".GDB"));
        if (!erroLink && banco && alvo != nosso.string() &&
            alvo.find("/security") == std::string::npos &&
            std::find(outros.begin(), outros.end(), alvo) == outros.end()) {
            outros.push_back(alvo);
        }
    }
    return outros;
}

struct CpuMaquina {
    double ocupado = 0;
    double total = 0;
};

CpuMaquina LerCpuMaquina() {
    std::ifstream arquivo("/proc/stat");
    std::string rotulo;
    arquivo >> rotulo;
    CpuMaquina cpu;
    double valor = 0;
    for (int i = 0; i < 8 && arquivo >> valor; ++i) {
        cpu.total += valor;
        if (i != 3 && i != 4) {  // idle, iowait
            cpu.ocupado += valor;
        }
    }
    const double tique = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {cpu.ocupado / tique, cpu.total / tique};
}

double CpuProcesso() {
    timespec agora{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &agora);
    return agora.tv_sec + agora.tv_nsec / 1e9;
}

// What the server, the machine and this program spent between two samples.
struct Amostra {
    Relogio::time_point quando;
    double servidor;
    CpuMaquina maquina;
    double bench;
    bool limpa;  // no other database open on the server
};

// Other databases seen open on the server at any sample of the run.
struct Vigilancia {
    int pid = 0;
    std::filesystem::path nosso;
    std::vector<std::string> outros;
};

Amostra Amostrar(Vigilancia& vigilancia) {
    const auto outros = OutrosBancos(vigilancia.pid, vigilancia.nosso);
    for (const auto& outro : outros) {
        if (std::find(vigilancia.outros.begin(), vigilancia.outros.end(), outro) ==
            vigilancia.outros.end()) {
            vigilancia.outros.push_back(outro);
        }
    }
    return {Relogio::now(), CpuServidor(vigilancia.pid), LerCpuMaquina(), CpuProcesso(),
            outros.empty()};
}

struct Gasto {
    double parede = 0;    // s
    double servidor = 0;  // CPU s
    double maquina = 0;   // busy share of all cores, %
    double bench = 0;     // CPU s

    void somar(const Gasto& outro) {
        maquina = (maquina * parede + outro.maquina * outro.parede) / (parede + outro.parede);
        parede += outro.parede;
        servidor += outro.servidor;
        bench += outro.bench;
    }
};

Gasto Entre(const Amostra& a, const Amostra& b) {
    const double parede = std::chrono::duration<double>(b.quando - a.quando).count();
    const double total = b.maquina.total - a.maquina.total;
    return {parede, b.servidor - a.servidor,
            total > 0 ? 100.0 * (b.maquina.ocupado - a.maquina.ocupado) / total : 0.0,
            b.bench - a.bench};
}

// --- the database ---

// Rows read by the server in the database since it was opened, and pages fetched.
struct Leituras {
    double sequenciais = 0;
    double indexadas = 0;
    double paginas = 0;
};

Leituras LerLeituras(fb::Conexao& monitor) {
    fb::Consulta consulta(monitor);
    consulta.sql(
        "select r.mon$record_seq_reads as seq, r.mon$record_idx_reads as idx, "
        "i.mon$page_fetches as pag from mon$database d "
        "join mon$record_stats r on r.mon$stat_id = d.mon$stat_id "
        "join mon$io_stats i on i.mon$stat_id = d.mon$stat_id");
    consulta.abrir();
    return {static_cast<double>(consulta.inteiro("seq")),
            static_cast<double>(consulta.inteiro("idx")),
            static_cast<double>(consulta.inteiro("pag"))};
}

// Eight departments of three open situations each, and closed situations of no department.
// Operations 1..100,000: the last `pendentes` are open, spread over the 24 open situations; the
// others closed. Users 1..desktops: one department each, every third one a second.
std::string Dados(const Opcoes& opcoes) {
    static const char* const kFlags[kDepartamentos] = {
        "ST_OPERACIONAL", "ST_COMERCIAL", "ST_ADMINISTRATIVO",
        "ST_FINANCEIRO",  "ST_COMPRA",    "ST_FATURAMENTO",
        "ST_OS",          "ST_RH"};
    static const int kIds[kDepartamentos] = {-349, -344, -348, -345, -343, -346, -347, -350};
    std::string script;
    for (int usuario = 1; usuario <= opcoes.desktops; ++usuario) {
        const int primeiro = usuario % kDepartamentos;
        std::string colunas = kFlags[primeiro];
        std::string valores = "'S'";
        if (usuario % 3 == 0) {
            colunas += std::string(", ") + kFlags[(primeiro + 3) % kDepartamentos];
            valores += ", 'S'";
        }
        script +=
            "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, "
            "ST_AVISAR_PEND_DEPTO, " +
            colunas + ") values (" + std::to_string(usuario) + ", 'Usuário " +
            std::to_string(usuario) + "', 'usuario" + std::to_string(usuario) + "', 'S', " +
            valores + ");\n";
    }
    for (int situacao = 1; situacao <= kSituacoesAbertas; ++situacao) {
        script += "insert into FIX_SITUACAO_ORCAMENTO values (" + std::to_string(situacao) + ", " +
                  std::to_string(kIds[(situacao - 1) / kSituacoesPorDepto]) + ");\n";
    }
    for (int situacao = kSituacoesAbertas + 1; situacao <= kSituacoesAbertas + kSituacoesFechadas;
         ++situacao) {
        script +=
            "insert into FIX_SITUACAO_ORCAMENTO values (" + std::to_string(situacao) + ", null);\n";
    }
    const std::string primeiroPendente = std::to_string(kOperacoes - opcoes.pendentes + 1);
    script +=
        "execute block as declare i integer = 1; begin while (i <= " + std::to_string(kOperacoes) +
        ") do begin insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, "
        "ID_SITUACAO_ORCAMENTO, ID_ST_NF, ID_DOC_DUPLICA2, DT_EMISSAO) values (:i, 5100 + "
        "mod(:i, 7), iif(:i >= " +
        primeiroPendente + ", 1 + mod(:i, " + std::to_string(kSituacoesAbertas) + "), " +
        std::to_string(kSituacoesAbertas + 1) + " + mod(:i, " + std::to_string(kSituacoesFechadas) +
        ")), mod(:i, 3), null, dateadd(-(" + std::to_string(kOperacoes) +
        " - :i) / 50 day to current_date)); i = i + 1; end end;\n";
    if (!opcoes.semIndice) {
        script +=
            "alter table MOV_NF_COMERCIO add constraint FK_MOV_NF_COMERCIO_SITUACAO foreign "
            "key (ID_SITUACAO_ORCAMENTO) references FIX_SITUACAO_ORCAMENTO;\n";
    }
    return script;
}

// The ERP at work: every `intervalo` a new operation comes into an open situation (the
// departments in turn) and the oldest pending one is invoiced, so the pending count stays.
class Erp {
public:
    Erp(const teste::BancoTeste& banco, const Opcoes& opcoes) : opcoes_(opcoes) {
        conexao_.conectar(banco.nome(), banco.parametros());
    }

    void rodar(Relogio::time_point inicio, Relogio::time_point fim) {
        if (opcoes_.mudancas == 0) {
            return;
        }
        fb::Transacao transacao(conexao_);
        fb::Consulta nova(conexao_, transacao);
        fb::Consulta faturada(conexao_, transacao);
        nova.sql(
            "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_SITUACAO_ORCAMENTO, "
            "ID_ST_NF, DT_EMISSAO) values (?, 5102, ?, 0, current_date)");
        faturada.sql("update MOV_NF_COMERCIO set ID_SITUACAO_ORCAMENTO = " +
                     std::to_string(kSituacoesAbertas + 1) + " where ID_NF_COMERCIO = ?");
        for (auto quando = inicio + std::chrono::seconds(opcoes_.mudancas) / 2; quando < fim;
             quando += std::chrono::seconds(opcoes_.mudancas)) {
            std::this_thread::sleep_until(quando);
            nova.parametro(0, std::int64_t{kOperacoes} + mudancas_ + 1);
            nova.parametro(1,
                           std::int64_t{1} + (mudancas_ * kSituacoesPorDepto) % kSituacoesAbertas);
            nova.executar();
            faturada.parametro(0, std::int64_t{kOperacoes} - opcoes_.pendentes + 1 + mudancas_);
            faturada.executar();
            transacao.commit();
            ++mudancas_;
        }
    }

    int mudancas() const { return mudancas_; }

private:
    const Opcoes& opcoes_;
    fb::Conexao conexao_{fb::carregarCliente()};
    int mudancas_ = 0;
};

Leituras Menos(const Leituras& b, const Leituras& a) {
    return {b.sequenciais - a.sequenciais, b.indexadas - a.indexadas, b.paginas - a.paginas};
}

// --- the desktops ---

struct Desktop {
    teste::PlataformaFalsa falsa;
    std::unique_ptr<teste::JanelaTeste> frm;
    std::vector<double> latencias;  // ms, from the tick's due time to its end
    std::vector<Relogio::time_point> fins;
    int comNovas = 0;  // ticks that found new operations (window and rebuild)
    std::string erro;

    // One tick's database part, due at `devido`.
    void tique(Relogio::time_point devido) {
        medir(devido, [this] { vigiar(); });
    }

    void vigiar() {
        frm->MonitorarPendenciasDepto();
        comNovas += frm->pendencias().novas > 0;
    }

    void medir(Relogio::time_point devido, const std::function<void()>& acao) {
        try {
            acao();
        } catch (const std::exception& e) {
            erro = e.what();
        }
        const auto fim = Relogio::now();
        latencias.push_back(std::chrono::duration<double, std::milli>(fim - devido).count());
        fins.push_back(fim);
    }
};

struct Latencia {
    double mediana;
    double p99;
    double maxima;
    std::size_t n;
};

Latencia Resumo(std::vector<double> valores) {
    if (valores.empty()) {
        return {0, 0, 0, 0};
    }
    std::sort(valores.begin(), valores.end());
    const auto p99 = static_cast<std::size_t>(std::ceil(0.99 * valores.size())) - 1;
    return {valores[valores.size() / 2], valores[p99], valores.back(), valores.size()};
}

// Every desktop's latencies since the last call.
std::vector<double> Juntar(const std::vector<std::unique_ptr<Desktop>>& desktops) {
    std::vector<double> todas;
    for (const auto& d : desktops) {
        todas.insert(todas.end(), d->latencias.begin(), d->latencias.end());
        d->latencias.clear();
        d->fins.clear();
    }
    return todas;
}

struct Rajadas {
    Gasto gasto;
    Gasto limpo;  // the bursts during which no other database was open on the server
    int limpas = 0;
    std::vector<double> duracoes;  // ms, from the instant to the last end
    std::vector<double> latencias;
    Leituras leituras;
};

// Every desktop runs `acao` at the same instant, kRajadas times.
Rajadas Rajar(const std::vector<std::unique_ptr<Desktop>>& desktops, Vigilancia& vigilancia,
              fb::Conexao& monitor, const std::function<void(Desktop&)>& acao) {
    Rajadas rajadas;
    const Leituras l0 = LerLeituras(monitor);
    for (int rajada = 0; rajada < kRajadas; ++rajada) {
        const auto instante = Relogio::now() + std::chrono::seconds(1);
        std::vector<std::thread> threads;
        for (const auto& d : desktops) {
            threads.emplace_back([&d, &acao, instante] {
                std::this_thread::sleep_until(instante);
                d->medir(instante, [&] { acao(*d); });
            });
        }
        std::this_thread::sleep_until(instante - std::chrono::milliseconds(20));
        const Amostra a = Amostrar(vigilancia);
        for (auto& t : threads) {
            t.join();
        }
        const Amostra b = Amostrar(vigilancia);
        const Gasto g = Entre(a, b);
        rajadas.duracoes.push_back(1e3 * g.parede);
        rajadas.gasto.somar(g);
        if (a.limpa && b.limpa) {
            rajadas.limpo.somar(g);
            ++rajadas.limpas;
        }
    }
    rajadas.latencias = Juntar(desktops);
    rajadas.leituras = Menos(LerLeituras(monitor), l0);
    return rajadas;
}

void Linha(const char* rotulo, const Gasto& gasto, const Latencia& latencia, int tiques,
           int consultas, const Leituras& leituras) {
    std::printf(
        "%-14s %6.1f s  servidor %6.1f%% de um núcleo (%7.2f ms CPU/tique)  máquina %5.1f%%  "
        "bench %5.1f%%\n"
        "%-14s tiques %5d  consultas/s %6.1f  latência ms: mediana %7.2f  p99 %7.2f  máx %7.2f\n"
        "%-14s linhas lidas/tique: sequenciais %9.0f  por índice %7.0f  páginas %7.0f\n",
        rotulo, gasto.parede, 100.0 * gasto.servidor / gasto.parede,
        tiques ? 1e3 * gasto.servidor / tiques : 0.0, gasto.maquina,
        100.0 * gasto.bench / gasto.parede, "", tiques, consultas / gasto.parede, latencia.mediana,
        latencia.p99, latencia.maxima, "", tiques ? leituras.sequenciais / tiques : 0.0,
        tiques ? leituras.indexadas / tiques : 0.0, tiques ? leituras.paginas / tiques : 0.0);
    std::fflush(stdout);
}

// The same figures over the stretches during which the server had no other database open.
void Limpo(const Gasto& limpo, int tiques, double parede) {
    if (limpo.parede <= 0) {
        std::printf("%-14s (nenhum trecho sem outro banco aberto no servidor)\n", "");
        return;
    }
    std::printf(
        "%-14s só o servidor a sós (%.1f de %.1f s): servidor %6.1f%% de um núcleo "
        "(%7.2f ms CPU/tique, %d tiques)  máquina %5.1f%%\n",
        "", limpo.parede, parede, 100.0 * limpo.servidor / limpo.parede,
        tiques ? 1e3 * limpo.servidor / tiques : 0.0, tiques, limpo.maquina);
}

int TotalComNovas(const std::vector<std::unique_ptr<Desktop>>& desktops) {
    int total = 0;
    for (const auto& d : desktops) {
        total += d->comNovas;
    }
    return total;
}

int Rodar(const Opcoes& opcoes) {
    const int pid = ProcessoServidor(opcoes.porta);
    if (pid == 0) {
        std::fprintf(stderr, "escala_bench: nenhum processo escuta em 127.0.0.1:%d\n",
                     opcoes.porta);
        return 1;
    }
    teste::BancoTeste banco(teste::BancoTeste::Modo::Servidor,
                            opcoes.porta == 3050 ? std::string("127.0.0.1")
                                                 : "127.0.0.1/" + std::to_string(opcoes.porta));
    if (banco.nome().empty()) {
        std::fprintf(stderr, "escala_bench: sem servidor Firebird ou sem senha do SYSDBA\n");
        return 1;
    }
    const auto inicioCarga = Relogio::now();
    banco.script(Dados(opcoes));
    std::printf(
        "servidor: pid %d (escuta em %d); banco %s\n"
        "%d operações (%d pendentes em 24 situações de 8 departamentos), %d usuários; "
        "carga %.1f s\n",
        pid, opcoes.porta, banco.nome().c_str(), kOperacoes, opcoes.pendentes, opcoes.desktops,
        std::chrono::duration<double>(Relogio::now() - inicioCarga).count());

    teste::InstalacaoErp erp;
    erp.configurarBanco(banco.nome());
    Vigilancia vigilancia{pid, banco.arquivo(), {}};
    const Posse posseAntes = LerPosse(pid);
    const Amostra antesLogins = Amostrar(vigilancia);
    std::vector<std::unique_ptr<Desktop>> desktops;
    // One at a time, as desktops log in: a connection's link is the socket it opened.
    for (int usuario = 1; usuario <= opcoes.desktops; ++usuario) {
        auto desktop = std::make_unique<Desktop>();
        config::Ambiente ambiente = erp.ambiente({std::to_string(usuario)});
        ambiente.configuracoes.usuarioBanco = banco.parametros().usuario;
        ambiente.configuracoes.senhaBanco = banco.parametros().senha;
        desktop->frm = std::make_unique<teste::JanelaTeste>(desktop->falsa.plataforma, ambiente);
        auto& frm = *desktop->frm;
        frm.conectar(banco.nome(), usuario);
        frm.sessao()->departamentos =
            userdata::ObterDepartamentosUsuario(usuario, frm.sessao()->conexao());
        frm.VerificarPendenciasDepto(false);
        desktops.push_back(std::move(desktop));
    }
    const Gasto logins = Entre(antesLogins, Amostrar(vigilancia));
    const Posse posseDepois = LerPosse(pid);
    auto& primeiro = *desktops.front()->frm;
    std::size_t linhas = 0;
    for (const auto& d : desktops) {
        linhas += std::count(d->frm->pendencias().operacoes.begin(),
                             d->frm->pendencias().operacoes.end(), ';') +
                  1;
    }
    std::printf("%d conexões abertas; operações pendentes por desktop: %.0f em média\n",
                opcoes.desktops, static_cast<double>(linhas) / opcoes.desktops);
    // Each login here: the connection, the user's departments, the first department query.
    std::printf(
        "logins um a um: %.1f s, CPU do servidor %.1f ms por desktop\n"
        "servidor antes / depois: RSS %.1f / %.1f MB, threads %.0f / %.0f, arquivos abertos "
        "%.0f / %.0f; por desktop: %.3f MB, %.3f threads, %.2f arquivos\n",
        logins.parede, 1e3 * logins.servidor / opcoes.desktops, posseAntes.rssMb, posseDepois.rssMb,
        posseAntes.threads, posseDepois.threads, posseAntes.arquivos, posseDepois.arquivos,
        (posseDepois.rssMb - posseAntes.rssMb) / opcoes.desktops,
        (posseDepois.threads - posseAntes.threads) / opcoes.desktops,
        (posseDepois.arquivos - posseAntes.arquivos) / opcoes.desktops);
    std::printf(
        "plano da consulta do departamento (%s): %s\n\n", primeiro.sessao()->departamentos.c_str(),
        primeiro.sessao()
            ->consultaPendenciasDepto(checks::SqlPendenciasDepto(primeiro.sessao()->departamentos))
            .plano()
            .c_str());

    fb::Conexao monitor(fb::carregarCliente());
    monitor.conectar(banco.nome(), banco.parametros());

    // Connections open, no tick: what the server does with them alone (and with whatever else
    // runs on the machine).
    {
        const Leituras l0 = LerLeituras(monitor);
        const Amostra a = Amostrar(vigilancia);
        std::this_thread::sleep_for(std::chrono::seconds(std::min(5, opcoes.segundos)));
        const Amostra b = Amostrar(vigilancia);
        Linha("ocioso", Entre(a, b), {}, 0, 0, Menos(LerLeituras(monitor), l0));
    }

    // Spread: each desktop at its own phase of the period, drawn once.
    {
        std::mt19937 sorteio(20261214);
        std::uniform_int_distribution<int> fase(
            0, static_cast<int>(std::chrono::milliseconds(kPeriodo).count()) - 1);
        Erp erpTrabalhando(banco, opcoes);
        const Leituras l0 = LerLeituras(monitor);
        const Trafego t0 = LerTrafego(opcoes.porta);
        const auto inicio = Relogio::now() + std::chrono::milliseconds(200);
        const auto fim = inicio + std::chrono::seconds(opcoes.segundos);
        std::vector<std::thread> threads;
        for (auto& d : desktops) {
            const auto primeira = inicio + std::chrono::milliseconds(fase(sorteio));
            threads.emplace_back([&d, primeira, fim] {
                for (auto devido = primeira; devido < fim; devido += kPeriodo) {
                    std::this_thread::sleep_until(devido);
                    d->tique(devido);
                }
            });
        }
        std::thread erpThread([&] { erpTrabalhando.rodar(inicio, fim); });
        // A sample a second: the seconds during which the server had no other database open
        // tell the ticks' cost apart from other work on a shared server.
        std::vector<Amostra> amostras;
        for (auto quando = inicio; quando <= fim; quando += std::chrono::seconds(1)) {
            std::this_thread::sleep_until(quando);
            amostras.push_back(Amostrar(vigilancia));
        }
        for (auto& t : threads) {
            t.join();
        }
        erpThread.join();
        amostras.push_back(Amostrar(vigilancia));
        Gasto limpo;
        int tiquesLimpos = 0;
        for (std::size_t i = 1; i < amostras.size(); ++i) {
            if (!amostras[i - 1].limpa || !amostras[i].limpa) {
                continue;
            }
            limpo.somar(Entre(amostras[i - 1], amostras[i]));
            for (const auto& d : desktops) {
                tiquesLimpos += static_cast<int>(
                    std::count_if(d->fins.begin(), d->fins.end(), [&](Relogio::time_point t) {
                        return t > amostras[i - 1].quando && t <= amostras[i].quando;
                    }));
            }
        }
        const auto latencias = Juntar(desktops);
        const int tiques = static_cast<int>(latencias.size());
        const int novas = TotalComNovas(desktops);
        // Two statements a tick (the user's flag and the department query, both prepared once
        // per connection); a tick that finds news also reads the name and rebuilds (three more).
        Linha("espalhado", Entre(amostras.front(), amostras.back()), Resumo(latencias), tiques,
              2 * tiques + 3 * novas, Menos(LerLeituras(monitor), l0));
        std::printf("%-14s mudanças do ERP %d; tiques que acharam novas e reconstruíram: %d\n", "",
                    erpTrabalhando.mudancas(), novas);
        // Also the ERP's changes and the monitor's reads, both small beside the ticks.
        const Trafego t1 = LerTrafego(opcoes.porta);
        const Posse posse = LerPosse(pid);
        std::printf(
            "%-14s tráfego por tique (bytes): do servidor %.0f, ao servidor %.0f; posse do "
            "servidor agora: RSS %.1f MB, %.0f threads\n",
            "", tiques ? (t1.recebidos - t0.recebidos) / tiques : 0.0,
            tiques ? (t1.enviados - t0.enviados) / tiques : 0.0, posse.rssMb, posse.threads);
        Limpo(limpo, tiquesLimpos, Entre(amostras.front(), amostras.back()).parede);
        std::printf("\n");
    }

    // Lock-step: every desktop at the same instant, a few times.
    {
        const Rajadas rajadas =
            Rajar(desktops, vigilancia, monitor, [](Desktop& d) { d.vigiar(); });
        const int tiques = static_cast<int>(rajadas.latencias.size());
        Linha("rajada", rajadas.gasto, Resumo(rajadas.latencias), tiques, 2 * tiques,
              rajadas.leituras);
        std::printf("%-14s %d rajadas de %d tiques; cada uma durou (ms):", "", kRajadas,
                    opcoes.desktops);
        for (double d : rajadas.duracoes) {
            std::printf(" %.0f", d);
        }
        std::printf("; CPU do servidor por rajada %.0f ms\n",
                    1e3 * rajadas.gasto.servidor / kRajadas);
        Limpo(rajadas.limpo, rajadas.limpas * opcoes.desktops, rajadas.gasto.parede);

        // The warning flag alone, as the tick reads it (prepared once) and as a lookup
        // prepared each time (LerCampoUsuario).
        const Rajadas preparada = Rajar(desktops, vigilancia, monitor, [](Desktop& d) {
            db::Sessao& sessao = *d.frm->sessao();
            fb::Consulta& consulta = sessao.consultaAvisarPendenciasDepto(
                db::SqlLerCampoUsuario("ST_AVISAR_PEND_DEPTO", sessao.usuario()));
            consulta.abrir();
            consulta.texto("ST_AVISAR_PEND_DEPTO");
            consulta.fechar();
        });
        const Rajadas avulsa = Rajar(desktops, vigilancia, monitor, [](Desktop& d) {
            db::LerCampoUsuario(*d.frm->sessao(), "ST_AVISAR_PEND_DEPTO",
                                d.frm->sessao()->usuario());
        });
        std::printf(
            "%-14s só o flag ST_AVISAR_PEND_DEPTO, ms CPU do servidor por desktop: "
            "preparado uma vez %.2f, a cada leitura %.2f (o tique: %.2f)\n",
            "", 1e3 * preparada.gasto.servidor / preparada.latencias.size(),
            1e3 * avulsa.gasto.servidor / avulsa.latencias.size(),
            1e3 * rajadas.gasto.servidor / tiques);
    }

    if (!vigilancia.outros.empty()) {
        std::printf(
            "\nAVISO: o servidor tinha outros bancos abertos durante a medida (a CPU "
            "deles conta aqui):");
        for (const auto& outro : vigilancia.outros) {
            std::printf(" %s", outro.c_str());
        }
        std::printf("\n");
    }
    int falhas = 0;
    for (const auto& d : desktops) {
        if (!d->erro.empty()) {
            if (falhas++ == 0) {
                std::fprintf(stderr, "escala_bench: erro num tique: %s\n", d->erro.c_str());
            }
        }
    }
    monitor.fechar();
    for (auto& d : desktops) {
        d->frm->desconectar();
    }
    return falhas == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        AbrirLimiteArquivos();
        return Rodar(LerOpcoes(argc, argv));
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "escala_bench: %s\n", erro.what());
        return 1;
    }
}
