#include "app/Verificacao.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registro.h"
#include "platform/Texto.h"
#include "platform/firebird/Banco.h"
#include "support/BancoTeste.h"
#include "support/CertificadosTeste.h"
#include "support/ChaveEd25519Teste.h"
#include "support/InstalacaoErp.h"
#include "support/PastaTemporaria.h"
#include "support/ProcessoAuxiliar.h"
#include "support/ServidorHttpTeste.h"

// POSIX leaves this declaration to the program. The last test copies the variables from here,
// filtered, into the environment of the child process.
extern char** environ;

// The self-check against installations laid out here, real databases and a site on loopback.
namespace melkora::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::RespostaTeste;

// The order is part of what is tested, since whole name lists are compared with this one.
// Positions matter too: the last test reads the item at index 7, counted from zero, and expects
// the detail of "Usuário".
const std::vector<std::string> kItens = {"INI do ERP",
                                         "INI do servidor",
                                         "Pasta de dados",
                                         "Pasta de atualização",
                                         "Cliente do Firebird",
                                         "String de conexão",
                                         "Conexão",
                                         "Usuário",
                                         "Departamentos",
                                         "Processo do ERP",
                                         "Conectado.txt",
                                         "Site",
                                         "Versão do ERP",
                                         "Atualizador",
                                         "Cópia do programa",
                                         "Chaves do atualizador",
                                         "Assinantes do atualizador",
                                         "Certificados CA"};

// ---- a small strict JSON reader, to check what the formatter writes ----

struct Json {
    enum class Tipo { Nulo, Booleano, Numero, Texto, Lista, Objeto };
    // Tells which of the members below holds the value; the others keep their defaults. A null is
    // therefore a Json with nothing filled in.
    Tipo tipo = Tipo::Nulo;
    bool booleano = false;
    double numero = 0;
    std::string texto;
    std::vector<Json> lista;
    // A vector of pairs rather than a map keeps the keys in the order they were written and keeps
    // duplicates, so chaves() can show both a changed order and a repeated key.
    std::vector<std::pair<std::string, Json>> objeto;

    // Linear search that returns the first pair with the key. A missing key throws, and so does
    // indexing a value that is not an object, because its pair list is empty. The reference points
    // into this Json, which must outlive it.
    const Json& operator[](const std::string& chave) const {
        for (const auto& [nome, valor] : objeto) {
            if (nome == chave) {
                return valor;
            }
        }
        throw std::runtime_error("sem a chave " + chave);
    }
    std::vector<std::string> chaves() const {
        std::vector<std::string> r;
        for (const auto& par : objeto) {
            r.push_back(par.first);
        }
        return r;
    }
};

// Recursive descent over one text with a single cursor, i_. Each parsing function starts at the
// cursor and leaves it just past what it consumed, which lets valor() call itself for nested lists
// and objects. Errors are exceptions, so a parse gives a whole value or none.
class LeitorJson {
public:
    static Json ler(std::string_view texto) {
        // Checked once for the whole text because textoJson() later copies bytes of 0x80 and above
        // straight through without looking at them.
        if (!platform::texto::utf8Valido(texto)) {
            throw std::runtime_error("JSON que não é UTF-8");
        }
        LeitorJson leitor(texto);
        Json valor = leitor.valor();
        // White space after the value is accepted, which the report needs since it ends in a
        // newline. Anything else left over is an error, so two values in a row do not pass as one.
        leitor.espacos();
        if (leitor.i_ != texto.size()) {
            throw std::runtime_error("texto depois do valor");
        }
        return valor;
    }

private:
    explicit LeitorJson(std::string_view t) : t_(t) {}

    // Being noreturn lets functions that return a value end in a call to it without a return
    // statement. The position reported is the cursor, which may already be past the offending
    // character.
    [[noreturn]] void erro(const std::string& o_que) const {
        throw std::runtime_error(o_que + " na posição " + std::to_string(i_));
    }
    void espacos() {
        while (i_ < t_.size() &&
               (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) {
            ++i_;
        }
    }
    // Gives a NUL at the end of the text, so callers can compare the current character without a
    // bounds check: no expected character is NUL and the comparison simply fails.
    char atual() const { return i_ < t_.size() ? t_[i_] : '\0'; }
    void esperar(char c) {
        espacos();
        if (atual() != c) {
            erro(std::string("esperado '") + c + "'");
        }
        ++i_;
    }
    // The cursor moves only on a match, so attempts can be chained with || and a failed one costs
    // nothing. Near the end substr returns a shorter piece, which cannot equal the word.
    bool literal(std::string_view palavra) {
        if (t_.substr(i_, palavra.size()) == palavra) {
            i_ += palavra.size();
            return true;
        }
        return false;
    }

    Json valor() {
        espacos();
        Json v;
        const char c = atual();
        if (c == '{') {
            v.tipo = Json::Tipo::Objeto;
            ++i_;
            espacos();
            if (atual() == '}') {
                ++i_;
                return v;
            }
            // The loop condition also steps over the comma, and ++i_ is nonzero there, so a comma
            // means another round. That round must find a quoted key: after {"a":1,} the closing
            // brace reaches textoJson() and raises an error, so a trailing comma is refused.
            do {
                espacos();
                std::string chave = textoJson();
                esperar(':');
                v.objeto.emplace_back(std::move(chave), valor());
                espacos();
            } while (atual() == ',' && ++i_);
            esperar('}');
        } else if (c == '[') {
            v.tipo = Json::Tipo::Lista;
            ++i_;
            espacos();
            if (atual() == ']') {
                ++i_;
                return v;
            }
            // Works as the object loop does: in [1,] the comma starts another round and valor()
            // meets the bracket, which no branch accepts, so it throws.
            do {
                v.lista.push_back(valor());
                espacos();
            } while (atual() == ',' && ++i_);
            esperar(']');
        } else if (c == '"') {
            v.tipo = Json::Tipo::Texto;
            v.texto = textoJson();
        } else if (literal("true") || literal("false")) {
            v.tipo = Json::Tipo::Booleano;
            // Both words end in 'e' and the cursor is just past the word, so the letter before it
            // decides: 'u' in "true" gives true, 's' in "false" gives false.
            v.booleano = t_[i_ - 1] == 'e' && t_[i_ - 2] == 'u';
        } else if (literal("null")) {
            v.tipo = Json::Tipo::Nulo;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t inicio = i_;
            ++i_;
            // strchr also finds the terminating NUL of its own string, so a NUL from atual() would
            // count as a match. The second test is what ends the loop when the number is the last
            // thing in the text.
            while (std::strchr("0123456789.eE+-", atual()) != nullptr && atual() != '\0') {
                ++i_;
            }
            v.tipo = Json::Tipo::Numero;
            v.numero = std::stod(std::string(t_.substr(inicio, i_ - inicio)));
        } else {
            erro("valor inesperado");
        }
        return v;
    }

    unsigned hex4() {
        if (i_ + 4 > t_.size()) {
            erro("\\u curto");
        }
        const unsigned valor = std::stoul(std::string(t_.substr(i_, 4)), nullptr, 16);
        i_ += 4;
        return valor;
    }

    // Expects the cursor on the opening quote and returns the decoded text as UTF-8, with the
    // cursor past the closing quote. It serves both keys and values, so keys follow the same
    // escape rules.
    std::string textoJson() {
        if (atual() != '"') {
            erro("esperado texto");
        }
        ++i_;
        std::string r;
        while (true) {
            if (i_ >= t_.size()) {
                erro("texto sem fim");
            }
            // The unsigned type matters: where char is signed, the bytes of an accented letter
            // would be negative and the test below would take them for control characters.
            const auto c = static_cast<unsigned char>(t_[i_++]);
            if (c == '"') {
                return r;
            }
            // This strictness is what makes a round trip meaningful: a formatter that let a raw
            // tab or newline through would fail here instead of being read back correctly.
            if (c < 0x20) {
                erro("caractere de controle cru");
            }
            if (c != '\\') {
                r += static_cast<char>(c);
                continue;
            }
            const char e = t_[i_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    r += e;
                    break;
                case 'b':
                    r += '\b';
                    break;
                case 'f':
                    r += '\f';
                    break;
                case 'n':
                    r += '\n';
                    break;
                case 'r':
                    r += '\r';
                    break;
                case 't':
                    r += '\t';
                    break;
                case 'u': {
                    unsigned ponto = hex4();
                    if (ponto >= 0xD800 && ponto < 0xDC00 && literal("\\u")) {
                        ponto = 0x10000 + ((ponto - 0xD800) << 10) + (hex4() - 0xDC00);
                    }
                    if (ponto < 0x80) {
                        r += static_cast<char>(ponto);
                    } else if (ponto < 0x800) {
                        r += static_cast<char>(0xC0 | (ponto >> 6));
                        r += static_cast<char>(0x80 | (ponto & 0x3F));
                    } else if (ponto < 0x10000) {
                        r += static_cast<char>(0xE0 | (ponto >> 12));
                        r += static_cast<char>(0x80 | ((ponto >> 6) & 0x3F));
                        r += static_cast<char>(0x80 | (ponto & 0x3F));
                    } else {
                        r += static_cast<char>(0xF0 | (ponto >> 18));
                        r += static_cast<char>(0x80 | ((ponto >> 12) & 0x3F));
                        r += static_cast<char>(0x80 | ((ponto >> 6) & 0x3F));
                        r += static_cast<char>(0x80 | (ponto & 0x3F));
                    }
                    break;
                }
                default:
                    erro("escape desconhecido");
            }
        }
    }

    // A view, not a copy: the text must outlive the reader. ler() makes sure of it by building the
    // reader, using it and dropping it within one call, and the Json it returns owns its strings.
    std::string_view t_;
    std::size_t i_ = 0;
};

// The report's JSON read back: its shape, and the same items as the report.
void ConferirJson(const std::string& json, const RelatorioVerificacao& relatorio) {
    // A failed ASSERT leaves just this function, not the test that called it, so the caller goes
    // on with its own checks. The ASSERTs guard steps that would index or read values of the wrong
    // kind.
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.back(), '\n');
    // The first newline must be the last character. A newline inside a detail has to appear as an
    // escape, which keeps one report on one line for a program that reads line by line.
    EXPECT_EQ(json.find('\n'), json.size() - 1) << "one line";
    Json raiz;
    ASSERT_NO_THROW(raiz = LeitorJson::ler(json)) << json;
    ASSERT_EQ(raiz.tipo, Json::Tipo::Objeto);
    // Comparing the key lists as vectors fixes their order and rules out extra, missing and
    // repeated keys in one step.
    EXPECT_EQ(raiz.chaves(), (std::vector<std::string>{"itens", "veredito", "codigo"}));
    const Json& itens = raiz["itens"];
    ASSERT_EQ(itens.tipo, Json::Tipo::Lista);
    ASSERT_EQ(itens.lista.size(), relatorio.itens.size());
    for (std::size_t i = 0; i < itens.lista.size(); ++i) {
        const Json& item = itens.lista[i];
        ASSERT_EQ(item.tipo, Json::Tipo::Objeto);
        EXPECT_EQ(item.chaves(), (std::vector<std::string>{"item", "estado", "detalhe"}));
        EXPECT_EQ(item["item"].texto, relatorio.itens[i].item);
        EXPECT_EQ(item["estado"].texto, NomeEstado(relatorio.itens[i].estado));
        EXPECT_EQ(item["detalhe"].texto, relatorio.itens[i].detalhe);
    }
    EXPECT_EQ(raiz["veredito"].texto, NomeEstado(relatorio.veredito()));
    ASSERT_EQ(raiz["codigo"].tipo, Json::Tipo::Numero);
    EXPECT_EQ(raiz["codigo"].numero, relatorio.codigo());
}

std::vector<std::string> Nomes(const RelatorioVerificacao& relatorio) {
    std::vector<std::string> nomes;
    for (const auto& item : relatorio.itens) {
        nomes.push_back(item.item);
    }
    return nomes;
}

// Returns a copy of the first item with the name. A missing item marks the test as failed but
// still returns a default item, so the remaining expectations run and report too.
ItemVerificacao Item(const RelatorioVerificacao& relatorio, const std::string& nome) {
    for (const auto& item : relatorio.itens) {
        if (item.item == nome) {
            return item;
        }
    }
    ADD_FAILURE() << "sem o item " << nome;
    return {};
}

// Returns an empty string when the piece is found and an explanation when it is not. Comparing the
// result with "" therefore prints the whole searched text on failure, which a plain true or false
// would not.
std::string Contem(const std::string& texto, const std::string& trecho) {
    return texto.find(trecho) == std::string::npos ? "\"" + trecho + "\" não está em: " + texto
                                                   : "";
}

// The user and the ERP version of the all-well installation.
void PrepararBanco(const teste::BancoTeste& banco) {
    // The space in the version is deliberate test data: it has to show as it is in the item's
    // detail and as %20 in the address asked of the site, 4.2%20beta.ERP.
    banco.script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_COMERCIAL, ST_FINANCEIRO) values "
        "(1, 'ana.souza', 'S', 'S');\n"
        "insert into TAB_PARAMETRO (ID_PARAMETRO, VERSAO_ERP) values (1, '4.2 beta');\n");
}

// An installation that is all well: the ERP INI, the server INI naming the database, the update
// folder with the program's copy and the updater, a site that publishes every version, and a
// valid updater key.
struct Instalacao {
    // The settings are filled in after the assignment to ambiente, which replaces the whole object
    // and would wipe them. Inside the body, banco is the parameter and not the member; both refer
    // to the same database.
    explicit Instalacao(const teste::BancoTeste& banco) : banco(banco) {
        erp.configurarBanco(banco.nome());
        ambiente = erp.ambiente({});
        ambiente.configuracoes.usuarioBanco = banco.parametros().usuario;
        ambiente.configuracoes.senhaBanco = banco.parametros().senha;
        ambiente.configuracoes.chavesAtualizador = chave.publicaBase64();
    }

    // Uses user 1, the one PrepararBanco inserts, unless told otherwise. Passing nullopt is
    // different from passing an unknown id: it asks for a check with no user at all.
    RelatorioVerificacao verificar(std::optional<std::string> usuario = "1") const {
        return VerificarInstalacao(ambiente, usuario);
    }

    // Only a reference: the database belongs to the fixture or to the test and must outlive this
    // object. Changes made through it stay in that database for the next Instalacao built on it.
    const teste::BancoTeste& banco;
    teste::InstalacaoErp erp;
    teste::ChaveEd25519Teste chave;
    // The tests edit this between construction and verificar(), for example to name another site
    // or to clear the keys. verificar() passes it as it stands at that moment.
    config::Ambiente ambiente;
};

// With an ERP stand-in running, as while the ERP is open.
class Verificacao : public ::testing::Test {
protected:
    void SetUp() override {
        PrepararBanco(banco);
        // The name the check looks for first: another program's stand-in under either name
        // (a demo's, another test program's) then changes nothing that the tests see.
        erpProcesso = std::make_unique<teste::ProcessoAuxiliar>(
            teste::CopiarSleep(binarios.caminho(), "melkoraEmpresa.exe"),
            std::vector<std::string>{"melkoraEmpresa.exe", "600"});
    }

    teste::TravaProcessosErp trava;
    teste::BancoTeste banco;
    teste::PastaTemporaria binarios;
    std::unique_ptr<teste::ProcessoAuxiliar> erpProcesso;
};

TEST_F(Verificacao, AllWellIsOkInOrderWithExitZero) {
    Instalacao inst(banco);
    const auto relatorio = inst.verificar();

    // Checked before the details, because Item() finds by name and would not notice an item in the
    // wrong place or an additional one.
    EXPECT_EQ(Nomes(relatorio), kItens);
    for (const auto& item : relatorio.itens) {
        EXPECT_EQ(item.estado, EstadoItem::Ok) << item.item << ": " << item.detalhe;
    }
    EXPECT_EQ(relatorio.veredito(), EstadoItem::Ok);
    EXPECT_EQ(relatorio.codigo(), 0);

    const std::string pastaServidor = inst.erp.pastaServidor();
    const std::string atualizacao = inst.erp.pastaAtualizacao();
    EXPECT_EQ(Item(relatorio, "INI do ERP").detalhe,
              inst.erp.pastaPrograma() + "/melkoraempresa.ini");
    EXPECT_EQ(Item(relatorio, "INI do servidor").detalhe, inst.erp.iniServidor());
    EXPECT_EQ(Item(relatorio, "Pasta de dados").detalhe, pastaServidor + "/");
    EXPECT_EQ(Item(relatorio, "Pasta de atualização").detalhe, atualizacao);
    // The detail names the database and the user and nothing more; an exact comparison also shows
    // that the password is not appended.
    EXPECT_EQ(Item(relatorio, "String de conexão").detalhe,
              "\"" + inst.banco.nome() + "\", usuário \"" + inst.banco.parametros().usuario + "\"");
    // The file loaded, the version the client gives and the bitness.
    EXPECT_EQ(
        Contem(Item(relatorio, "Cliente do Firebird").detalhe, "libfbclient.so.2, versão LI-V"),
        "");
    EXPECT_EQ(Contem(Item(relatorio, "Cliente do Firebird").detalhe, " Firebird 3."), "");
    // The detail must begin with an absolute path, meaning the file that was really loaded and not
    // just the library name that was asked for.
    EXPECT_TRUE(Item(relatorio, "Cliente do Firebird").detalhe.starts_with("/"));
    EXPECT_TRUE(Item(relatorio, "Cliente do Firebird").detalhe.ends_with(", 64 bits"));
    EXPECT_EQ(Contem(Item(relatorio, "Conexão").detalhe, "Firebird 3."), "");
    EXPECT_EQ(Contem(Item(relatorio, "Conexão").detalhe, " ms"), "");
    EXPECT_EQ(Item(relatorio, "Usuário").detalhe, "id 1: NM_ACESSO \"ana.souza\"");
    EXPECT_EQ(Item(relatorio, "Departamentos").detalhe, "-344,-345");
    EXPECT_EQ(Item(relatorio, "Processo do ERP").detalhe, "melkoraEmpresa.exe em execução");
    EXPECT_EQ(Item(relatorio, "Conectado.txt").detalhe,
              "ausente: " + pastaServidor + "/Conectado.txt");
    // The test site speaks plain HTTP, so the HTTPS attempt fails and the check falls back. The
    // fallback still counts as Ok, and the detail says which address was used.
    EXPECT_EQ(
        Item(relatorio, "Site").detalhe,
        "https://" + inst.erp.site.host() + " não respondeu; usado http://" + inst.erp.site.host());
    EXPECT_EQ(Item(relatorio, "Versão do ERP").detalhe,
              "na base \"4.2 beta\", publicada: http://" + inst.erp.site.host() +
                  "/update/Atualizacao/melkora%20Vuzuvov/4.2%20beta.ERP");
    EXPECT_EQ(Item(relatorio, "Atualizador").detalhe, atualizacao + "/melkoraAtualizador.exe");
    EXPECT_EQ(
        Contem(Item(relatorio, "Cópia do programa").detalhe, atualizacao + "/melkoraAssistente ("),
        "");
    EXPECT_EQ(Item(relatorio, "Chaves do atualizador").detalhe, "1 chave(s) válida(s)");
    EXPECT_EQ(Item(relatorio, "Assinantes do atualizador").detalhe,
              "não usados neste sistema: vale a assinatura Ed25519 (.sig) por uma das "
              "ChavesAtualizador");
    EXPECT_EQ(Item(relatorio, "Certificados CA").detalhe, "os do sistema");

    const std::string texto = FormatarRelatorioTexto(relatorio);
    EXPECT_EQ(Contem(texto, "OK     INI do ERP: " + inst.erp.pastaPrograma() +
                                "/melkoraempresa.ini\nOK     INI do servidor: "),
              "");
    EXPECT_TRUE(texto.ends_with("\nVeredito: OK (código 0): tudo em ordem\n")) << texto;
    // One line for each item plus the verdict line. A detail that broke over two lines would raise
    // the count.
    EXPECT_EQ(std::count(texto.begin(), texto.end(), '\n'),
              static_cast<long>(relatorio.itens.size() + 1));
    ConferirJson(FormatarRelatorioJson(relatorio), relatorio);
}

TEST_F(Verificacao, WithoutAUserIdTheUserItemsAreLeftOut) {
    Instalacao inst(banco);
    const auto relatorio = inst.verificar(std::nullopt);
    std::vector<std::string> esperados = kItens;
    // The two items that depend on a user are taken out and the rest keep their order. The exit
    // code stays 0, so leaving them out is not counted as a warning.
    std::erase(esperados, "Usuário");
    std::erase(esperados, "Departamentos");
    EXPECT_EQ(Nomes(relatorio), esperados);
    EXPECT_EQ(relatorio.codigo(), 0);
}

// One change to the all-well installation, and what it makes of one item and of the verdict.
TEST_F(Verificacao, EachProblemShowsInItsItemAndTheExitCode) {
    struct Caso {
        const char* nome;
        // Receives the finished installation and breaks one thing in it. An empty lambda means
        // that the installation stays whole and the problem lies in the user id.
        std::function<void(Instalacao&)> mudar;
        std::optional<std::string> usuario;
        const char* item;
        EstadoItem estado;
        // A function and not a list, because the expected texts contain folders and hosts that
        // exist only once the installation does. It is called after mudar, so it sees the altered
        // settings.
        std::function<std::vector<std::string>(const Instalacao&)> trechos;
        // The code of the whole report, which can be worse than the state of the one item looked
        // at. Without the update folder that item is only a warning, yet the code is 1 because
        // another item fails.
        int codigo;
        bool bancoProprio = false;  // for a change to the database
    };
    const auto ajustarData = [](const std::string& caminho, std::chrono::hours deslocamento) {
        // Shifts the existing time and leaves the content alone, so the date is the only
        // difference the check can find between the program and its copy.
        fs::last_write_time(caminho, fs::last_write_time(caminho) + deslocamento);
    };
    const std::vector<Caso> casos = {
        {"sem INI do ERP",
         [](Instalacao& i) { fs::remove(i.erp.pastaPrograma() + "/melkoraempresa.ini"); }, "1",
         "INI do ERP", EstadoItem::Falha,
         [](const Instalacao& i) {
             return std::vector<std::string>{"não encontrado: " + i.erp.pastaPrograma() +
                                             "/melkoraempresa.ini"};
         },
         1},
        {"ERP 4 procura o seu INI",
         [](Instalacao& i) { i.erp.escreverNoPrograma("melkoraempresa4.exe", ""); }, "1",
         "INI do ERP", EstadoItem::Falha,
         [](const Instalacao& i) {
             // The mere presence of melkoraempresa4.exe, here an empty file, makes the check look
             // for melkoraempresa4.ini. The installation has just the other INI, so the item fails
             // although that one is still in place.
             return std::vector<std::string>{i.erp.pastaPrograma() + "/melkoraempresa4.ini"};
         },
         1},
        {"sem INI do servidor", [](Instalacao& i) { fs::remove(i.erp.iniServidor()); }, "1",
         "INI do servidor", EstadoItem::Falha,
         [](const Instalacao& i) {
             return std::vector<std::string>{"não encontrado: " + i.erp.iniServidor()};
         },
         1},
        {"id do usuário não numérico", [](Instalacao&) {}, "12abc", "Usuário", EstadoItem::Falha,
         [](const Instalacao&) {
             // Text that is not a number is a failure, while a well-formed id with no row, such as
             // 7 further down, is a warning.
             return std::vector<std::string>{"'12abc' não é um valor inteiro válido"};
         },
         1},
        {"banco inexistente",
         [](Instalacao& i) { i.erp.configurarBanco(i.erp.raiz / "nenhum.fdb"); }, "1", "Conexão",
         EstadoItem::Falha,
         [](const Instalacao& i) {
             return std::vector<std::string>{"EIBInterBaseError: ", i.erp.raiz / "nenhum.fdb"};
         },
         1},
        {"string de conexão vazia", [](Instalacao& i) { i.erp.configurar("", "", ""); }, "1",
         "String de conexão", EstadoItem::Falha,
         [](const Instalacao& i) {
             return std::vector<std::string>{"vazia: [Database] sem Servidor, path e name em " +
                                             i.erp.iniServidor()};
         },
         1},
        {"sem a cópia do programa",
         [](Instalacao& i) { fs::remove(i.erp.pastaAtualizacao() + "/melkoraAssistente"); }, "1",
         "Cópia do programa", EstadoItem::Falha,
         [](const Instalacao& i) {
             return std::vector<std::string>{"não encontrada: " + i.erp.pastaAtualizacao() +
                                             "/melkoraAssistente"};
         },
         1},
        {"sem pasta de atualização",
         [](Instalacao& i) { fs::remove_all(i.erp.pastaAtualizacao()); }, "1",
         "Pasta de atualização", EstadoItem::Aviso,
         [](const Instalacao& i) {
             return std::vector<std::string>{"não existe: " + i.erp.pastaAtualizacao()};
         },
         1},  // the copy of the program is gone with it
        {"sem atualizador nem chaves",
         [](Instalacao& i) {
             // Both have to go for a failure. With the updater gone but a site and a key at hand,
             // the next case gives only a warning, since the start-up could download it; with no
             // key, a downloaded one would not be accepted.
             fs::remove(i.erp.pastaAtualizacao() + "/melkoraAtualizador.exe");
             i.ambiente.configuracoes.chavesAtualizador.clear();
         },
         "1", "Atualizador", EstadoItem::Falha,
         [](const Instalacao& i) {
             return std::vector<std::string>{"ausente: " + i.erp.pastaAtualizacao() +
                                             "/melkoraAtualizador.exe"};
         },
         1},
        {"sem atualizador, com site e chave",
         [](Instalacao& i) { fs::remove(i.erp.pastaAtualizacao() + "/melkoraAtualizador.exe"); },
         "1", "Atualizador", EstadoItem::Aviso,
         [](const Instalacao&) {
             return std::vector<std::string>{"a inicialização o baixaria do site"};
         },
         2},
        {"site fora do ar",
         [](Instalacao& i) {
             // The server lives until the end of this lambda. It supplies a real loopback host,
             // and once it is destroyed nothing answers there, which gives an unreachable site
             // without guessing a free port.
             auto desligado = std::make_unique<teste::ServidorHttpTeste>();
             i.ambiente.configuracoes.hostSite = desligado->host();
         },
         "1", "Site", EstadoItem::Aviso,
         [](const Instalacao& i) {
             const std::string host = i.ambiente.configuracoes.hostSite;
             return std::vector<std::string>{"nem https://" + host + " nem http://" + host +
                                             " responderam"};
         },
         2},
        {"sem site", [](Instalacao& i) { i.ambiente.configuracoes.hostSite.clear(); }, "1", "Site",
         EstadoItem::Aviso,
         [](const Instalacao&) { return std::vector<std::string>{"HostSite não configurado"}; }, 2},
        {"versão não publicada",
         [](Instalacao& i) {
             i.erp.site.responderPadrao(
                 [](const teste::RequisicaoRecebida&) { return RespostaTeste::comStatus(404); });
             // The root still answers 200, so the site itself counts as reachable and the 404
             // touches the version alone. Without this line the case could not tell an absent
             // version from a broken site.
             i.erp.site.responder("/", RespostaTeste::comStatus(200, "melkora"));
         },
         "1", "Versão do ERP", EstadoItem::Aviso,
         [](const Instalacao&) {
             return std::vector<std::string>{
                 "não publicada em http://",
                 "4.2%20beta.ERP: a inicialização avisaria de uma nova versão"};
         },
         2},
        {"sem a coluna da versão",
         [](Instalacao& i) { i.banco.executar("alter table TAB_PARAMETRO drop VERSAO_ERP"); }, "1",
         "Versão do ERP", EstadoItem::Ok,
         [](const Instalacao&) {
             // A missing column is an accepted state, not a problem: the check falls back to
             // "Versao Inicial", looks for that name on the site and stays Ok.
             return std::vector<std::string>{
                 "na base \"Versao Inicial\" (coluna "
                 "TAB_PARAMETRO.VERSAO_ERP ausente",
                 "Versao%20Inicial.ERP"};
         },
         0},
        {"sem chaves", [](Instalacao& i) { i.ambiente.configuracoes.chavesAtualizador.clear(); },
         "1", "Chaves do atualizador", EstadoItem::Aviso,
         [](const Instalacao&) {
             return std::vector<std::string>{
                 "0 chave(s) válida(s): nenhum atualizador baixado seria aceito"};
         },
         2},
        {"uma chave que não é chave",
         [](Instalacao& i) {
             // Splits at the commas into " AAAA ", the real key and an empty piece. The first is
             // not a key and counts as ignored, the second counts as valid and the empty one is
             // not counted, hence 1 and 1. The next case shows that a piece with just a line end
             // is not counted either.
             i.ambiente.configuracoes.chavesAtualizador =
                 " AAAA , " + i.ambiente.configuracoes.chavesAtualizador + ",";
         },
         "1", "Chaves do atualizador", EstadoItem::Aviso,
         [](const Instalacao&) {
             return std::vector<std::string>{
                 "1 chave(s) válida(s), 1 item(ns) que não são chave ignorado(s)"};
         },
         2},
        {"uma chave colada com o fim de linha",
         [](Instalacao& i) { i.ambiente.configuracoes.chavesAtualizador += ",\r\n"; }, "1",
         "Chaves do atualizador", EstadoItem::Ok,
         [](const Instalacao&) { return std::vector<std::string>{"1 chave(s) válida(s)"}; }, 0},
        {"DESCONECTAR",
         [](Instalacao& i) { i.erp.raiz.escrever("Servidor/Conectado.txt", "DESCONECTAR\r\n"); },
         "1", "Conectado.txt", EstadoItem::Aviso,
         [](const Instalacao& i) {
             return std::vector<std::string>{i.erp.pastaServidor() +
                                             "/Conectado.txt: primeira linha \"DESCONECTAR\""};
         },
         2},
        {"outra primeira linha",
         [](Instalacao& i) {
             // Three rules in one case: the file is found although its name is in capitals, the
             // comparison with DESCONECTAR respects case, and a DESCONECTAR on the second line has
             // no effect.
             i.erp.raiz.escrever("Servidor/CONECTADO.TXT", "desconectar\nDESCONECTAR\n");
         },
         "1", "Conectado.txt", EstadoItem::Ok,
         [](const Instalacao& i) {
             return std::vector<std::string>{i.erp.pastaServidor() +
                                             "/CONECTADO.TXT: primeira linha \"desconectar\""};
         },
         0},
        {"usuário sem registro", [](Instalacao&) {}, "7", "Usuário", EstadoItem::Aviso,
         [](const Instalacao&) {
             return std::vector<std::string>{"id 7: sem NM_ACESSO em SIS_USUARIO"};
         },
         2},
        {"cópia com outra data",
         [&](Instalacao& i) { ajustarData(i.erp.pastaAtualizacao() + "/melkoraAssistente", -1h); },
         "1", "Cópia do programa", EstadoItem::Aviso,
         [](const Instalacao& i) {
             return std::vector<std::string>{"difere de " + i.erp.programa(),
                                             "a inicialização chamaria o atualizador"};
         },
         2},
        {"marcador de depuração",
         [](Instalacao& i) { i.erp.escreverNoPrograma("DebugarTarvel.tmp", ""); }, "1",
         "Cópia do programa", EstadoItem::Aviso,
         [](const Instalacao& i) {
             return std::vector<std::string>{"DebugarTarvel.tmp em " + i.erp.pastaPrograma() +
                                             ": a autoatualização não roda"};
         },
         2},
        {"certificados ilegíveis",
         [](Instalacao& i) { i.ambiente.configuracoes.certificadosCA = i.erp.raiz / "ca.pem"; },
         "1", "Certificados CA", EstadoItem::Aviso,
         [](const Instalacao& i) {
             // ca.pem is not created in this case, so reading it fails. The next case creates it
             // with text that holds no certificate, which gives a different message but the same
             // warning.
             return std::vector<std::string>{"não foi possível ler " + (i.erp.raiz / "ca.pem")};
         },
         2},
        {"certificados sem certificado",
         [](Instalacao& i) {
             i.ambiente.configuracoes.certificadosCA = i.erp.raiz.escrever("ca.pem", "nada");
         },
         "1", "Certificados CA", EstadoItem::Aviso,
         [](const Instalacao&) { return std::vector<std::string>{"não tem certificado PEM"}; }, 2},
    };
    for (const Caso& caso : casos) {
        // Names the case in the output of any failure below; without it, failures from this shared
        // loop could not be told apart.
        SCOPED_TRACE(caso.nome);
        std::optional<teste::BancoTeste> proprio;
        if (caso.bancoProprio) {
            proprio.emplace();
            PrepararBanco(*proprio);
        }
        Instalacao inst(proprio ? *proprio : banco);
        caso.mudar(inst);
        const auto relatorio = inst.verificar(caso.usuario);
        const ItemVerificacao item = Item(relatorio, caso.item);
        EXPECT_EQ(item.estado, caso.estado) << item.detalhe;
        for (const std::string& trecho : caso.trechos(inst)) {
            EXPECT_EQ(Contem(item.detalhe, trecho), "");
        }
        EXPECT_EQ(relatorio.codigo(), caso.codigo) << FormatarRelatorioTexto(relatorio);
        // Even after a failure the report lists every item in the usual order: later checks are
        // carried out or marked as not verified, but not dropped.
        EXPECT_EQ(Nomes(relatorio), kItens);
        const std::string texto = FormatarRelatorioTexto(relatorio);
        EXPECT_EQ(
            Contem(texto, "Veredito: " + std::string(caso.codigo == 0   ? "OK (código 0)"
                                                     : caso.codigo == 1 ? "FALHA (código 1)"
                                                                        : "AVISO (código 2)")),
            "");
    }
}

TEST_F(Verificacao, AnHttpsSiteIsCheckedWithTheConfiguredBundle) {
    teste::AutoridadeTeste autoridade;
    // The certificate is issued for the loopback address because that is the host the client
    // connects to and compares with the certificate. The issuing authority was made for this test,
    // so the connection can succeed only through the bundle configured below.
    teste::ServidorHttpTeste https(autoridade.emitir("IP:127.0.0.1"));
    // Answers the root and the version file and refuses the rest, so an unexpected request does
    // not get a helpful reply.
    https.responderPadrao([](const teste::RequisicaoRecebida& r) {
        return r.alvo == "/" || r.alvo.ends_with(".ERP") ? RespostaTeste::comStatus(200, "ok")
                                                         : RespostaTeste::comStatus(404);
    });
    Instalacao inst(banco);
    inst.ambiente.configuracoes.hostSite = https.host();
    inst.ambiente.configuracoes.certificadosCA = autoridade.certificado();

    const auto relatorio = inst.verificar();

    EXPECT_EQ(relatorio.codigo(), 0) << FormatarRelatorioTexto(relatorio);
    EXPECT_EQ(Item(relatorio, "Site").detalhe, "https://" + https.host() + " responde");
    EXPECT_EQ(Contem(Item(relatorio, "Versão do ERP").detalhe, "publicada: https://"), "");
    EXPECT_EQ(Item(relatorio, "Certificados CA").detalhe, autoridade.certificado());
    // With HTTPS working there must be no plain request, and using GET alone fits a check that
    // reads the site and sends it nothing.
    for (const auto& requisicao : https.requisicoes()) {
        EXPECT_TRUE(requisicao.tls) << requisicao.alvo;
        EXPECT_EQ(requisicao.metodo, "GET");
    }
}

TEST_F(Verificacao, NoErpRunningIsAWarning) {
    erpProcesso.reset();
    if (teste::ErpEmExecucao()) {
        GTEST_SKIP() << "a process under the ERP's name already runs on this machine";
    }
    Instalacao inst(banco);
    const auto relatorio = inst.verificar();
    const ItemVerificacao item = Item(relatorio, "Processo do ERP");
    EXPECT_EQ(item.estado, EstadoItem::Aviso);
    EXPECT_EQ(Contem(item.detalhe, "o programa terminaria no primeiro tique"), "");
    EXPECT_EQ(relatorio.codigo(), 2);
}

// Through the server: the client's reason in the detail, and never the password anywhere.
TEST_F(Verificacao, ServerConnectionFailuresCarryTheClientsReason) {
    struct Caso {
        const char* nome;
        bool arquivoErrado;
        bool senhaErrada;
        const char* trecho;
    };
    teste::BancoTeste servidor(teste::BancoTeste::Modo::Servidor);
    // A skip raised while the database above is being built does not end this function by itself,
    // so the test has to look for it and return before using a server that is not there.
    if (IsSkipped()) {
        return;
    }
    PrepararBanco(servidor);
    for (const Caso& caso : {Caso{"banco errado", true, false, "I/O error"},
                             Caso{"senha errada", false, true, "password"}}) {
        SCOPED_TRACE(caso.nome);
        Instalacao inst(servidor);
        // A name next to the real database that the test does not create. The folder exists, so
        // the server fails on the file itself and its reason names that file.
        const std::string outro = (inst.banco.arquivo().parent_path() / "outro.fdb").string();
        if (caso.arquivoErrado) {
            inst.erp.configurarBanco("127.0.0.1:" + outro);
        }
        if (caso.senhaErrada) {
            // The wrong password ends with the right one, so the search for the real password
            // further down would also find a leak of this one.
            inst.ambiente.configuracoes.senhaBanco = "errada-" + inst.banco.parametros().senha;
        }
        teste::PastaTemporaria pastaLog;
        std::string log;
        RelatorioVerificacao relatorio;
        {
            // The log file is active just inside this block, so the report and the log text are
            // declared outside to outlive it. The folder is a separate temporary one.
            platform::registro::Arquivo arquivoLog(pastaLog.caminho(),
                                                   platform::registro::Nivel::Detalhe);
            relatorio = inst.verificar();
            log = teste::LerTudo(arquivoLog.caminho());
        }

        const ItemVerificacao conexao = Item(relatorio, "Conexão");
        EXPECT_EQ(conexao.estado, EstadoItem::Falha);
        EXPECT_EQ(Contem(conexao.detalhe, "EIBInterBaseError: "), "");
        EXPECT_EQ(Contem(conexao.detalhe, caso.trecho), "");
        if (caso.arquivoErrado) {
            EXPECT_EQ(Contem(conexao.detalhe, "outro.fdb"), "");
        }
        EXPECT_EQ(relatorio.codigo(), 1);
        // Items that need the database say that they were not checked, so the reader is led to the
        // connection as the cause and not to a problem with the user.
        EXPECT_EQ(Item(relatorio, "Usuário").detalhe, "não verificado: sem conexão");

        const std::string senha = inst.ambiente.configuracoes.senhaBanco;
        // An empty password would be found at position 0 of any text and make the searches below
        // fail for no reason.
        ASSERT_FALSE(senha.empty());
        for (const std::string& saida :
             {FormatarRelatorioTexto(relatorio), FormatarRelatorioJson(relatorio), log}) {
            EXPECT_EQ(saida.find(senha), std::string::npos);
            EXPECT_EQ(saida.find(inst.banco.parametros().senha), std::string::npos);
        }
        EXPECT_EQ(Contem(log, "Conexão: EIBInterBaseError: "), "");
    }
}

// Snapshot of every entry under a folder: kind, size and modification time.
std::map<std::string, std::string> Fotografia(const std::string& pasta) {
    // The result maps each relative path to a description. A map sorts by path, so two snapshots
    // compare equal whatever order the directory was listed in.
    std::map<std::string, std::string> r;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta)) {
        // Does not follow symbolic links, so a link is recorded as a link, and replacing a file by
        // a link to it shows as a change.
        const auto status = entrada.symlink_status();
        std::string descricao = std::to_string(static_cast<int>(status.type()));
        if (fs::is_regular_file(status)) {
            // The modification time is kept in the clock's own ticks, not rounded to seconds, so
            // rewriting a file with text of the same length still shows. Folders are described by
            // kind alone.
            descricao += " " + std::to_string(entrada.file_size()) + " " +
                         std::to_string(entrada.last_write_time().time_since_epoch().count());
        }
        r[fs::relative(entrada.path(), pasta).string()] = descricao;
    }
    return r;
}

// What the start-up would change in the database.
std::vector<std::string> FotografiaBanco(const teste::BancoTeste& banco) {
    // Opens its own connection and closes it before returning, so no snapshot connection remains
    // open while the check runs between two calls.
    fb::Conexao conexao(fb::carregarCliente());
    conexao.conectar(banco.nome(), banco.parametros());
    std::vector<std::string> r;
    fb::Consulta consulta(conexao);
    // Firebird pads the names in its system tables with spaces; trim removes them so that the
    // result can be compared with a plain column name. Ordering by position makes the list stable.
    consulta.sql(
        "select trim(rdb$field_name) as CAMPO from rdb$relation_fields where rdb$relation_name = "
        "'TAB_PARAMETRO' order by rdb$field_position");
    for (consulta.abrir(); !consulta.fimDados(); consulta.proximo()) {
        r.push_back("TAB_PARAMETRO." + consulta.texto("CAMPO"));
    }
    // The count over rdb$relation_fields covers the columns of every table, so a column added
    // anywhere shows, not just one in TAB_PARAMETRO.
    for (const char* sql : {"select count(*) as QT from CAD_PRODUTO_USUARIO",
                            "select count(*) as QT from rdb$relation_fields",
                            "select count(*) as QT from TAB_PARAMETRO"}) {
        consulta.sql(sql);
        consulta.abrir();
        r.push_back(std::string(sql) + " = " + consulta.texto("QT"));
    }
    consulta.fechar();
    conexao.fechar();
    return r;
}

// An installation where the start-up would change much: a marker asking for the upkeep, an old
// notice file, no updater, products to give the user. The check changes none of it, on disk, in
// the database or on the site, and it writes its items to the log.
TEST_F(Verificacao, NothingOnDiskOrInTheDatabaseChangesAndTheLogHasEveryItem) {
    Instalacao inst(banco);
    inst.banco.script(
        "insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) values (10, 'S');\n"
        "insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) values (11, 'S');\n");
    inst.erp.escreverNoPrograma("Exec-melkoraAssistente.ini", "[configuracao]\r\npastamestre=" +
                                                                  inst.erp.raiz.caminho() + "\r\n");
    inst.erp.escreverNoPrograma("melkoraAssistenteMSG.txt", "antigo");
    inst.erp.raiz.escrever("Servidor/Conectado.txt", "CONECTADO\r\n");
    fs::remove(inst.erp.pastaAtualizacao() + "/melkoraAtualizador.exe");
    // ... and without the version columns, which the start-up would add.
    inst.banco.executar("alter table TAB_PARAMETRO drop VERSAO_ERP");
    inst.banco.executar("alter table TAB_PARAMETRO drop SCRIPT_RODADO");
    // Taken after the last preparation step and before the check; a change made to the
    // installation after this point would be blamed on the check.
    const auto arquivosAntes = Fotografia(inst.erp.raiz.caminho());
    const auto bancoAntes = FotografiaBanco(inst.banco);

    teste::PastaTemporaria pastaLog;
    std::string log;
    RelatorioVerificacao relatorio;
    {
        // The log goes to a folder outside the installation. Inside it, the log file itself would
        // appear as a difference between the two snapshots.
        platform::registro::Arquivo arquivoLog(pastaLog.caminho(), platform::registro::Nivel::Info);
        relatorio = inst.verificar();
        log = teste::LerTudo(arquivoLog.caminho());
    }

    EXPECT_EQ(Fotografia(inst.erp.raiz.caminho()), arquivosAntes);
    EXPECT_EQ(FotografiaBanco(inst.banco), bancoAntes);
    // Confirms that the column really was missing beforehand. Together with the equality above,
    // this shows that the check did not add it.
    EXPECT_EQ(std::count(bancoAntes.begin(), bancoAntes.end(), "TAB_PARAMETRO.VERSAO_ERP"), 0);
    // The updater is missing and the site is up, so a start-up would fetch it. No request may name
    // it: the check reports what would happen without downloading.
    for (const std::string& alvo : inst.erp.site.alvos()) {
        EXPECT_EQ(alvo.find("melkoraAtualizador"), std::string::npos) << alvo;
    }
    EXPECT_EQ(Item(relatorio, "Atualizador").estado, EstadoItem::Aviso);

    ASSERT_EQ(Nomes(relatorio), kItens);
    for (const auto& item : relatorio.itens) {
        // Ties each state to a log level: Ok to INFO, Aviso to AVISO and Falha to ERRO. The line
        // then has to hold the item and its full detail, so the log alone is enough to reconstruct
        // the report.
        const char* nivel = item.estado == EstadoItem::Ok      ? "INFO"
                            : item.estado == EstadoItem::Aviso ? "AVISO"
                                                               : "ERRO";
        EXPECT_EQ(Contem(log, std::string(nivel) + " verificação: " + item.item + ": " +
                                  item.detalhe + "\n"),
                  "");
    }
    EXPECT_EQ(Contem(log, inst.erp.pastaPrograma() + "/melkoraempresa.ini"), "");
    EXPECT_EQ(Contem(log, inst.erp.pastaServidor() + "/Conectado.txt"), "");
}

TEST(RelatorioVerificacao, VerdictCodeAndBothFormsOfAHandMadeReport) {
    struct Caso {
        std::vector<EstadoItem> estados;
        EstadoItem veredito;
        int codigo;
        // The expected last line of the text form; null where another case already covers the
        // wording and just the verdict and code are of interest.
        const char* linha;
    };
    // A failure outweighs a warning wherever it stands, as the last two cases show with the two in
    // either order. The codes do not rise with severity: a failure is 1 and a warning 2, so the
    // largest code is not the worst. An empty report is Ok.
    for (const Caso& caso : {
             Caso{{}, EstadoItem::Ok, 0, "Veredito: OK (código 0): tudo em ordem\n"},
             Caso{{EstadoItem::Ok, EstadoItem::Ok}, EstadoItem::Ok, 0, nullptr},
             Caso{{EstadoItem::Ok, EstadoItem::Aviso, EstadoItem::Ok},
                  EstadoItem::Aviso,
                  2,
                  "Veredito: AVISO (código 2): a inicialização seguiria, veja os avisos\n"},
             Caso{{EstadoItem::Falha, EstadoItem::Aviso},
                  EstadoItem::Falha,
                  1,
                  "Veredito: FALHA (código 1): a inicialização pararia\n"},
             Caso{{EstadoItem::Aviso, EstadoItem::Falha, EstadoItem::Ok},
                  EstadoItem::Falha,
                  1,
                  nullptr},
         }) {
        RelatorioVerificacao relatorio;
        for (EstadoItem estado : caso.estados) {
            relatorio.itens.push_back({"item", estado, "detalhe"});
        }
        EXPECT_EQ(relatorio.veredito(), caso.veredito);
        EXPECT_EQ(relatorio.codigo(), caso.codigo);
        if (caso.linha != nullptr) {
            EXPECT_TRUE(FormatarRelatorioTexto(relatorio).ends_with(caso.linha))
                << FormatarRelatorioTexto(relatorio);
        }
        ConferirJson(FormatarRelatorioJson(relatorio), relatorio);
    }

    // Quotes, backslashes, control characters, accents and a Windows-1252 byte.
    RelatorioVerificacao relatorio;
    relatorio.itens.push_back(
        {"INI do ERP", EstadoItem::Falha, "não encontrado: /srv/Zé \"B\"\\x/a.ini"});
    // The space after \x7F is needed in the source: a C++ hex escape takes every hex digit that
    // follows, so an 'f' directly after it would become part of the number.
    relatorio.itens.push_back({"Conexão", EstadoItem::Aviso, "linha 1\r\nlinha\t2\x01\x7F fim"});
    // Byte E9 is é in Windows-1252 but is not valid UTF-8 in this position. The formatter must
    // convert it, or the reader would refuse the whole report.
    relatorio.itens.push_back({"Cópia", EstadoItem::Ok, "/srv/Jos\xE9/a"});
    const std::string json = FormatarRelatorioJson(relatorio);
    EXPECT_EQ(json,
              "{\"itens\":[{\"item\":\"INI do ERP\",\"estado\":\"falha\",\"detalhe\":\"não "
              "encontrado: /srv/Zé \\\"B\\\"\\\\x/a.ini\"},{\"item\":\"Conexão\",\"estado\":"
              "\"aviso\",\"detalhe\":\"linha 1\\r\\nlinha\\t2\\u0001\\u007f fim\"},{\"item\":"
              "\"Cópia\",\"estado\":\"ok\",\"detalhe\":\"/srv/José/a\"}],\"veredito\":\"falha\","
              "\"codigo\":1}\n");
    const Json lido = LeitorJson::ler(json);
    EXPECT_EQ(lido["itens"].lista[0]["detalhe"].texto, relatorio.itens[0].detalhe);
    EXPECT_EQ(lido["itens"].lista[1]["detalhe"].texto, relatorio.itens[1].detalhe);
    // Compared with the converted text and not with the item's own detail, which still holds the
    // single byte E9. For the same reason ConferirJson, which expects equal details, is not used
    // on this report.
    EXPECT_EQ(lido["itens"].lista[2]["detalhe"].texto, "/srv/José/a");

    // The text form turns each control character into one space: \r\n gives two, the tab one, and
    // 01 with 7F gives two that join the space before "fim" to make three. Each item thus stays on
    // its line.
    EXPECT_EQ(FormatarRelatorioTexto(relatorio),
              "FALHA  INI do ERP: não encontrado: /srv/Zé \"B\"\\x/a.ini\n"
              "AVISO  Conexão: linha 1  linha 2   fim\n"
              "OK     Cópia: /srv/José/a\n"
              "Veredito: FALHA (código 1): a inicialização pararia\n");
}

// A path with a quote and an accent, and a flag line with a tab and a backslash, go through the
// JSON form of a real check intact.
TEST_F(Verificacao, JsonKeepsQuotesAccentsAndControlCharactersOfRealPaths) {
    Instalacao inst(banco);
    const std::string programa = inst.erp.raiz.criarPasta("Programa \"Zé\" Ação");
    // The new program folder gets its own ERP INI, but it points to the same server INI, so the
    // data folder and the database stay those of the usual installation.
    inst.erp.raiz.escrever("Programa \"Zé\" Ação/melkoraempresa.ini",
                           "[IniServidor]\r\nnomearquivo=" + inst.erp.iniServidor() + "\r\n");
    // The check derives the program folder from this path. No program is put there, and the test
    // makes no claim about the verdict, just about the texts.
    inst.ambiente.caminhoPrograma = programa + "/melkoraAssistente";
    inst.erp.raiz.escrever("Servidor/Conectado.txt", "fica\t\"aqui\" \\ sim\r\n");

    const auto relatorio = inst.verificar();
    const std::string json = FormatarRelatorioJson(relatorio);

    EXPECT_EQ(Item(relatorio, "INI do ERP").detalhe, programa + "/melkoraempresa.ini");
    EXPECT_EQ(Contem(json, "Programa \\\"Zé\\\" Ação/melkoraempresa.ini\""), "");
    // The quotes around the first line are added by the report and are escaped like those inside
    // it. The tab becomes \t and the backslash is doubled.
    EXPECT_EQ(Contem(json, "primeira linha \\\"fica\\t\\\"aqui\\\" \\\\ sim\\\"\""), "");
    ConferirJson(json, relatorio);
    const Json lido = LeitorJson::ler(json);
    EXPECT_EQ(lido["itens"].lista[0]["detalhe"].texto, programa + "/melkoraempresa.ini");
}

// ---- the built program, asked at a terminal with no display ----

struct Execucao {
    // Holds the exit status for a normal end, or 128 plus the signal number for a process ended by
    // a signal.
    int codigo = -1;
    std::string saida;
};

// Runs the program with exactly this environment; killed after `limite`. Its standard output
// comes back, or goes to the file `arquivoSaida` when one is named.
Execucao Executar(const std::vector<std::string>& argumentos,
                  const std::vector<std::string>& ambiente, std::chrono::seconds limite,
                  const char* arquivoSaida = nullptr) {
    // The pointers refer to the strings of the two parameters, which stay alive for the whole
    // call. posix_spawn takes non-const pointers but does not write through them, hence the casts,
    // and both lists must end with a null pointer.
    std::vector<char*> argv;
    for (const auto& a : argumentos) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& a : ambiente) {
        envp.push_back(const_cast<char*>(a.c_str()));
    }
    envp.push_back(nullptr);

    int tubo[2];
    // With O_CLOEXEC the pipe's own descriptors close when the program starts. The copy made on
    // standard output by dup2 does not inherit the flag and stays open.
    if (pipe2(tubo, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2");
    }
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    if (arquivoSaida != nullptr) {
        // The file is opened without O_CREAT, so it must already exist. Nothing then writes to the
        // pipe, and saida comes back empty.
        posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, arquivoSaida, O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
    }
    // Input ends at once, so the program cannot wait for somebody typing at the terminal that runs
    // the tests.
    posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // The first argument is used as a path and is not looked up in PATH. The error comes back as
    // the return value and not in errno, which is why strerror is given erro.
    const int erro = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    // The parent has to give up its write end: while it is open, read below would not report the
    // end of output even after the child is gone.
    close(tubo[1]);
    if (erro != 0) {
        close(tubo[0]);
        throw std::runtime_error("posix_spawn: " + std::string(std::strerror(erro)));
    }

    Execucao execucao;
    const auto fim = std::chrono::steady_clock::now() + limite;
    char bloco[4096];
    while (true) {
        // Worked out again on each round from a fixed end time, so a child that keeps writing
        // cannot extend its limit by doing so.
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
            fim - std::chrono::steady_clock::now());
        if (resta <= 0ms) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{tubo[0], POLLIN, 0};
        // Zero means that the time ran out and a negative value can mean an interruption by a
        // signal. Both go back to the top, where the remaining time decides between another wait
        // and the kill.
        if (poll(&p, 1, static_cast<int>(resta.count())) <= 0) {
            continue;
        }
        const ssize_t n = read(tubo[0], bloco, sizeof bloco);
        // Zero is the end of output, reached when the last holder of the write end has closed it;
        // the exit status is collected after the loop.
        if (n <= 0) {
            break;
        }
        execucao.saida.append(bloco, static_cast<std::size_t>(n));
    }
    close(tubo[0]);
    int status = 0;
    // Collects the child after a kill as well as after a normal end, otherwise it would remain as
    // a zombie. A child killed at the limit gives 128 + 9 = 137, which differs from the codes the
    // tests expect.
    waitpid(pid, &status, 0);
    execucao.codigo = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return execucao;
}

TEST_F(Verificacao, TheProgramAnswersWithNoDisplayInBothForms) {
    Instalacao inst(banco);
    // The real program in the program folder, and its copy (same time) in the update folder.
    for (const std::string& destino :
         {inst.erp.programa(), inst.erp.pastaAtualizacao() + "/melkoraAssistente"}) {
        // copy_file refuses to overwrite an existing file by default, so the placeholder from the
        // installation has to go first.
        fs::remove(destino);
        fs::copy_file(MELKORA_PROGRAMA, destino);
        // Both files take the time of the built program. Copying sets a new time, and a difference
        // between the program and its copy would turn that item into a warning and the code into
        // 2.
        fs::last_write_time(destino, fs::last_write_time(MELKORA_PROGRAMA));
    }
    teste::PastaTemporaria pastaLog;
    std::vector<std::string> ambiente;
    // Starts from the real environment so that the program finds its libraries, but drops the
    // display variables and the MELKORA_ settings of the machine. MELKORA_FBCLIENT is kept. The
    // installation's own values are added afterwards.
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string_view item(*v);
        if (!item.starts_with("DISPLAY=") && !item.starts_with("WAYLAND_DISPLAY=") &&
            !item.starts_with("QT_QPA_PLATFORM=") &&
            (!item.starts_with("MELKORA_") || item.starts_with("MELKORA_FBCLIENT="))) {
            ambiente.emplace_back(item);
        }
    }
    ambiente.push_back("MELKORA_HOST_SITE=" + inst.erp.site.host());
    ambiente.push_back("MELKORA_UPDATE_KEYS=" + inst.chave.publicaBase64());
    ambiente.push_back("MELKORA_LOG_DIR=" + pastaLog.caminho());
    const auto arquivosAntes = Fotografia(inst.erp.raiz.caminho());

    // The fields of the report are read through the local parser, so standard output must hold the
    // JSON and nothing else; a stray message there would make the parse fail.
    const Execucao json =
        Executar({inst.erp.programa(), "--verificar", "1", "--json"}, ambiente, 60s);
    EXPECT_EQ(json.codigo, 0) << json.saida;
    Json lido;
    ASSERT_NO_THROW(lido = LeitorJson::ler(json.saida)) << json.saida;
    EXPECT_EQ(lido["veredito"].texto, "ok") << json.saida;
    EXPECT_EQ(lido["codigo"].numero, 0);
    ASSERT_EQ(lido["itens"].lista.size(), kItens.size());
    EXPECT_EQ(lido["itens"].lista[7]["detalhe"].texto, "id 1: NM_ACESSO \"ana.souza\"");

    // With no user id the two user items are left out and the code is still 0, as in the test that
    // calls the check directly.
    const Execucao texto = Executar({inst.erp.programa(), "--verificar"}, ambiente, 60s);
    EXPECT_EQ(texto.codigo, 0) << texto.saida;
    EXPECT_EQ(Contem(texto.saida,
                     "OK     INI do ERP: " + inst.erp.pastaPrograma() + "/melkoraempresa.ini\n"),
              "");
    EXPECT_TRUE(texto.saida.ends_with("Veredito: OK (código 0): tudo em ordem\n")) << texto.saida;

    // A report that cannot be written (a full disk here) leaves the verdict's code as it is.
    const Execucao cheio =
        Executar({inst.erp.programa(), "--verificar", "1"}, ambiente, 60s, "/dev/full");
    // Every write to /dev/full fails for lack of space. The caller still gets the verdict through
    // the exit code, and the failed write appears as a warning in the log.
    EXPECT_EQ(cheio.codigo, 0);

    const Execucao errado = Executar({inst.erp.programa(), "--verificar", "1", "2"}, ambiente, 60s);
    EXPECT_EQ(errado.codigo, 1);
    // A wrong command line leaves standard output empty, so a caller that parses it does not take
    // an error text for a report. The reason goes to the log, which is checked below.
    EXPECT_EQ(errado.saida, "");

    // Taken after all four runs, so it covers the run with the wrong arguments and the one whose
    // output could not be written.
    EXPECT_EQ(Fotografia(inst.erp.raiz.caminho()), arquivosAntes);
    // The runs share one log folder, and the expected lines come from different runs: the failed
    // write from the third and the extra argument from the fourth. A later run must therefore keep
    // what an earlier one wrote.
    const std::string log = teste::LerTudo(pastaLog / "melkoraAssistente.log");
    EXPECT_EQ(Contem(log, "INFO verificação: INI do ERP: " + inst.erp.pastaPrograma()), "");
    EXPECT_EQ(Contem(log, "fim: código de saída 0"), "");
    EXPECT_EQ(Contem(log, "verificação: argumento a mais: 2"), "");
    EXPECT_EQ(Contem(log, "AVISO verificação: o relatório não pôde ser escrito"), "");
}

}  // namespace
}  // namespace melkora::app
