/*
 * Finds the user's desktop folder and writes application shortcuts as desktop-entry files. The
 * folder comes from the output of xdg-user-dir, run as a child process; without a usable answer it
 * is "Desktop" under the home folder. The shortcut's target passes through two layers of escaping,
 * one for the command's argument and one for the file format, and the file is then written and
 * made executable.
 */
#include "platform/Desktop.h"
#include "platform/linux/AmbienteFilho.h"
#include "platform/linux/Descritor.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Arquivos.h"

namespace melkora::platform::desktop {

namespace {

class AcoesArquivo {
public:
    AcoesArquivo() { ::posix_spawn_file_actions_init(&acoes_); }
    AcoesArquivo(const AcoesArquivo&) = delete;
    AcoesArquivo& operator=(const AcoesArquivo&) = delete;
    ~AcoesArquivo() { ::posix_spawn_file_actions_destroy(&acoes_); }
    posix_spawn_file_actions_t* get() { return &acoes_; }

private:
    posix_spawn_file_actions_t acoes_;
};

// HOME wins over the user database, so the environment can redirect the folder. Empty when neither
// names one.
std::string pastaPessoal() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::vector<char> memoria(16384);
    passwd registro{};
    passwd* resultado = nullptr;
    if (::getpwuid_r(::getuid(), &registro, memoria.data(), memoria.size(), &resultado) == 0 &&
        resultado != nullptr && resultado->pw_dir != nullptr) {
        return resultado->pw_dir;
    }
    return "";
}

// The first line a program prints, or empty when it cannot be run or takes too long.
std::string primeiraLinha(const std::vector<std::string>& comando,
                          std::chrono::milliseconds limite) {
    // O_CLOEXEC closes both ends in the child; the copy that dup2 makes as its standard output
    // lacks the flag and stays open.
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) {
        return "";
    }
    Descritor leitura(tubo[0]);
    Descritor escrita(tubo[1]);

    AcoesArquivo acoes;
    ::posix_spawn_file_actions_adddup2(acoes.get(), escrita.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(acoes.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& parte : comando) {
        // posix_spawnp() takes char* but does not change the strings, which still belong to
        // comando.
        argv.push_back(const_cast<char*>(parte.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> ambiente = ambienteDoFilho();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], acoes.get(), nullptr, argv.data(), ambiente.data()) != 0) {
        return "";
    }
    // While this process holds a write end, read() cannot report the end of the output, and the
    // loop would run until the limit.
    escrita.fechar();

    std::string saida;
    const auto fim = std::chrono::steady_clock::now() + limite;
    bool terminou = false;
    while (!terminou) {
        // The remaining time is computed anew on each turn, so output arriving in pieces does not
        // extend the limit.
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
            fim - std::chrono::steady_clock::now());
        if (resta.count() <= 0) {
            break;
        }
        pollfd espera{leitura.get(), POLLIN, 0};
        const int r = ::poll(&espera, 1, static_cast<int>(resta.count()));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        char bloco[4096];
        const ssize_t n = ::read(leitura.get(), bloco, sizeof bloco);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            terminou = true;
        } else {
            saida.append(bloco, static_cast<std::size_t>(n));
        }
    }
    // Output cut short by the limit or an error is dropped, not used as a partial answer.
    // waitpid() below still collects the killed child, which would otherwise stay as a zombie.
    if (!terminou) {
        ::kill(pid, SIGKILL);
        saida.clear();
    }
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    if (!terminou || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        return "";
    }
    return saida.substr(0, saida.find('\n'));
}

// Escapes of the desktop-entry string types.
std::string escaparValor(const std::string& texto) {
    std::string r;
    for (char c : texto) {
        switch (c) {
            case '\\':
                r += "\\\\";
                break;
            case '\n':
                r += "\\n";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\t':
                r += "\\t";
                break;
            default:
                r += c;
        }
    }
    // Readers of the format ignore spaces after "=", so a leading one has to be written as \s to
    // survive.
    if (!r.empty() && r.front() == ' ') {
        r = "\\s" + r.substr(1);
    }
    return r;
}

// One argument of the Exec key: always quoted, with the characters that are special inside
// quotes escaped, and "%" doubled so it is no field code.
std::string argumentoExec(const std::string& argumento) {
    std::string r = "\"";
    for (char c : argumento) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            r += '\\';
            r += c;
        } else if (c == '%') {
            r += "%%";
        } else {
            r += c;
        }
    }
    return r + "\"";
}

}  // namespace

std::string pastaDesktop() {
    std::string pasta = primeiraLinha({"xdg-user-dir", "DESKTOP"}, std::chrono::seconds(5));
    if (!pasta.empty() && pasta.front() == '/') {
        // One character is always left, so "/" stays the root; "/home/x/Desktop//" becomes
        // "/home/x/Desktop".
        while (pasta.size() > 1 && pasta.back() == '/') {
            pasta.pop_back();
        }
        return pasta;
    }
    return arquivos::juntar(pastaPessoal(), "Desktop");
}

std::string extensaoAtalho() {
    return ".desktop";
}

// The argument is quoted first and escaped as a string value second, because a reader undoes the
// layers in the reverse order: /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b" in the file.
std::string conteudoAtalho(const std::string& alvo, const std::string& descricao) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escaparValor(descricao) +
           "\n"
           "Comment=" +
           escaparValor(descricao) +
           "\n"
           "Exec=" +
           escaparValor(argumentoExec(alvo)) +
           "\n"
           "Terminal=false\n";
}

// Some desktops do not launch an entry without the execute bit. When only that last step fails,
// the result is false but the file stays written.
bool criarAtalho(const std::string& caminho, const std::string& alvo,
                 const std::string& descricao) {
    try {
        arquivos::gravarArquivo(caminho, conteudoAtalho(alvo, descricao));
    } catch (const std::exception&) {
        return false;
    }
    return arquivos::tornarExecutavel(caminho);
}

}  // namespace melkora::platform::desktop
