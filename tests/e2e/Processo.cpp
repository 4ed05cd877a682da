/*
 * Starts child processes in groups of their own, waits for them with a limit and kills whatever
 * remains of the group. The exit code is kept once the leader has been reaped, and esperar,
 * emExecucao and matar all rely on that stored value, because a process can be reaped only once.
 * Executar wraps this into one call that also collects the output, and AmbienteCom prepares the
 * environment it passes on. The two searches read /proc, so this works on Linux only.
 */
#include "Processo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace melkora::teste {

namespace {

using namespace std::chrono_literals;

// The pointers borrow from textos, which must outlive the result; execve needs the closing null.
std::vector<char*> Vetor(const std::vector<std::string>& textos) {
    std::vector<char*> v;
    v.reserve(textos.size() + 1);
    for (const auto& t : textos) {
        v.push_back(const_cast<char*>(t.c_str()));
    }
    v.push_back(nullptr);
    return v;
}

int CodigoDe(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        // Follows the shell's convention: a process ended by SIGKILL, signal 9, gives 137.
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// The PATH of the child's environment, to find the program as execvpe would.
std::string Localizar(const std::string& programa, const std::vector<std::string>& ambiente) {
    // A name with a slash is already a path and is not searched for.
    if (programa.find('/') != std::string::npos) {
        return programa;
    }
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (const auto& item : ambiente) {
        if (item.rfind("PATH=", 0) == 0) {
            path = item.substr(5);
        }
    }
    std::stringstream pastas(path);
    std::string pasta;
    while (std::getline(pastas, pasta, ':')) {
        const std::string candidato = pasta + "/" + programa;
        if (::access(candidato.c_str(), X_OK) == 0) {
            return candidato;
        }
    }
    throw std::runtime_error("programa não encontrado no PATH: " + programa);
}

std::vector<int> MembrosDoGrupo(int grupo) {
    namespace fs = std::filesystem;
    std::vector<int> membros;
    std::error_code erro;
    // With the error code, an unreadable /proc gives an empty walk instead of an exception.
    for (const auto& entrada : fs::directory_iterator("/proc", erro)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream arquivo(entrada.path() / "stat");
        std::string stat;
        std::getline(arquivo, stat);
        // pid (comm) state ppid pgrp ...; comm may hold blanks and parentheses.
        const auto fim = stat.rfind(')');
        // A process that ended after it was listed gives an empty line, and is skipped here.
        if (fim == std::string::npos) {
            continue;
        }
        // Starting after the last parenthesis, "812 (a) b) S 1 812" leaves "S 1 812": the state,
        // the parent and the group.
        std::istringstream campos(stat.substr(fim + 1));
        std::string estado;
        int pai = 0;
        int pgrp = 0;
        if (campos >> estado >> pai >> pgrp && pgrp == grupo) {
            membros.push_back(std::stoi(nome));
        }
    }
    return membros;
}

}  // namespace

Processo::Processo(const Opcoes& opcoes) {
    // The search and both arrays are done before the fork: a missing program throws in the parent,
    // and the child needs no heap, whose lock another thread might hold.
    const std::string programa = Localizar(opcoes.argumentos.at(0), opcoes.ambiente);
    auto argv = Vetor(opcoes.argumentos);
    auto envp = Vetor(opcoes.ambiente);
    const pid_t pai = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork falhou");
    }
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after it was requested; a changed parent
        // id means it is already gone.
        if (::getppid() != pai) {
            ::_exit(127);
        }
        const int entrada = ::open("/dev/null", O_RDONLY);
        // Appending lets several processes share one output file without overwriting each other,
        // as programs started on the same desktop do.
        const int saida = ::open(opcoes.saida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int erros = ::open(opcoes.erros.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (entrada < 0 || saida < 0 || erros < 0) {
            ::_exit(126);
        }
        ::dup2(entrada, 0);
        ::dup2(saida, 1);
        ::dup2(erros, 2);
        ::execve(programa.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid_, pid_);  // also here, so the group exists before the first kill
}

Processo::~Processo() {
    matar();
}

std::optional<int> Processo::esperar(std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!codigo_) {
        int status = 0;
        // WNOHANG returns 0 while the child runs, so a limit of zero makes a single check, as
        // emExecucao needs.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            codigo_ = CodigoDe(status);
            break;
        }
        if (r < 0 && errno != EINTR) {
            throw std::runtime_error("waitpid falhou");
        }
        // Running out of time only returns an empty result; the process goes on.
        if (std::chrono::steady_clock::now() >= fim) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    return codigo_;
}

bool Processo::emExecucao() {
    return !esperar(0ms).has_value();
}

void Processo::matar() {
    if (pid_ <= 0) {
        return;
    }
    // Until it is reaped, the leader holds on to its id even when dead, so the negative id below
    // can reach only this group.
    if (!codigo_) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        codigo_ = CodigoDe(status);
    }
    // Members left behind by the leader (started in the background) keep the group id, so
    // they are ours; once none is left the id may belong to someone else.
    for (int membro : MembrosDoGrupo(pid_)) {
        ::kill(membro, SIGKILL);
    }
}

int Executar(const std::vector<std::string>& argumentos, const std::vector<std::string>& ambiente,
             std::chrono::milliseconds limite, std::string* saida) {
    namespace fs = std::filesystem;
    const fs::path arquivo =
        fs::temp_directory_path() /
        ("melkora-saida-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::optional<int> codigo;
    {
        // The block ends the process, and its group, before the file is read and removed, even
        // after a timeout.
        Processo processo({argumentos, ambiente, arquivo.string(), "/dev/null"});
        codigo = processo.esperar(limite);
    }
    if (saida != nullptr) {
        std::ifstream entrada(arquivo, std::ios::binary);
        std::stringstream conteudo;
        conteudo << entrada.rdbuf();
        *saida = conteudo.str();
    }
    std::error_code erro;
    fs::remove(arquivo, erro);
    // Thrown only after the file is gone, so a timeout leaves nothing behind, and saida already
    // holds the partial output.
    if (!codigo) {
        throw std::runtime_error("tempo esgotado: " + argumentos.at(0));
    }
    return *codigo;
}

std::vector<std::string> AmbienteCom(const std::vector<std::string>& extras,
                                     const std::vector<std::string>& semPrefixos) {
    // Keyed by name, so an extra replaces the inherited variable instead of adding a second entry.
    std::map<std::string, std::string> itens;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string item = *e;
        const std::string nome = item.substr(0, item.find('='));
        bool fora = false;
        for (const auto& prefixo : semPrefixos) {
            fora = fora || nome.rfind(prefixo, 0) == 0;
        }
        if (!fora) {
            itens[nome] = item;
        }
    }
    // Added after the filter: with the prefix QT_ and the extra QT_QPA_PLATFORM=xcb, inherited QT_
    // variables go and this one stays.
    for (const auto& item : extras) {
        itens[item.substr(0, item.find('='))] = item;
    }
    std::vector<std::string> ambiente;
    for (auto& [nome, item] : itens) {
        ambiente.push_back(std::move(item));
    }
    return ambiente;
}

std::vector<int> ProcessosDoExecutavel(const std::string& caminho) {
    namespace fs = std::filesystem;
    std::vector<int> pids;
    std::error_code erro;
    // The exe links in /proc hold resolved paths, so symbolic links in caminho have to be resolved
    // before comparing.
    const fs::path alvo = fs::weakly_canonical(caminho, erro);
    for (const auto& entrada : fs::directory_iterator("/proc", erro)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code erroLink;
        const fs::path exe = fs::read_symlink(entrada.path() / "exe", erroLink);
        // Links that cannot be read, such as those of other users' processes, are passed over.
        if (!erroLink && exe == alvo) {
            pids.push_back(std::stoi(nome));
        }
    }
    return pids;
}

}  // namespace melkora::teste
