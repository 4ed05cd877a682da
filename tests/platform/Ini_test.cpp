/*
 * Checks the INI reader with tables of small files: a case pairs raw bytes with the lookups they
 * must answer, and verificar writes them to a temporary folder, loads them with
 * ArquivoIni::carregar and compares. A sentinel default tells an absent key from an empty value.
 * The tests of absent, special and oversized files call carregar directly, since there the path or
 * size decides the result, and the last test passes text to deTexto without a file.
 */
#include "platform/Ini.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ArquivosIncomuns.h"
#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform {
namespace {

using teste::PastaTemporaria;

// Given to ler as the default, so getting it back means no key was found. An empty string would
// not do, because `name=` is a present key with an empty value.
const std::string kPadrao = "<padrao>";

// One lookup and its answer; kPadrao in esperado asserts that the key must not be found.
struct Leitura {
    std::string secao;
    std::string chave;
    std::string esperado;
};

struct Caso {
    std::string nome;
    std::string conteudo;
    std::vector<Leitura> leituras;
};

// Each case is loaded before the next is written, so all can use the name caso.ini. A mismatch
// does not stop the loop, and the trace adds the case's name to the failure.
void verificar(const std::vector<Caso>& casos) {
    PastaTemporaria pasta;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto ini = ArquivoIni::carregar(pasta.escrever("caso.ini", caso.conteudo));
        for (const Leitura& l : caso.leituras) {
            EXPECT_EQ(ini.ler(l.secao, l.chave, kPadrao), l.esperado)
                << "[" << l.secao << "] " << l.chave;
        }
    }
}

// Blanks are trimmed first and one enclosing pair of quotes is removed after that, so `k = "  a b
// "` keeps its inner blanks. A pair needs the same quote at both ends: a lone `"` stays, and
// `""x""` gives `"x"`. The first `=` ends the key, so `k=a=b==` yields `a=b==`.
TEST(ArquivoIni, NomesBrancosEAspas) {
    verificar({
        {"plain", "[Database]\nServidor=10.0.0.1\n", {{"Database", "Servidor", "10.0.0.1"}}},
        {"names ignore case",
         "[DATABASE]\nSERVIDOR=a\n[iniservidor]\nNomeArquivo=b\n",
         {{"database", "servidor", "a"}, {"IniServidor", "nomearquivo", "b"}}},
        {"blanks and tabs around names and values",
         " \t[ \tDatabase\t ]\t \n \t Servidor \t=\t  10.0.0.1 \t \n",
         {{"Database", "Servidor", "10.0.0.1"}}},
        {"blanks inside names and values stay",
         "[Meu Banco]\nnome arquivo = C:\\Meus Dados\\x.ini\n",
         {{"Meu Banco", "nome arquivo", "C:\\Meus Dados\\x.ini"}}},
        {"Servidor holding only blanks and tabs is empty",
         "[Database]\nServidor= \t \t\npath=/dados/\n",
         {{"Database", "Servidor", ""}, {"Database", "path", "/dados/"}}},
        {"an empty value is a value, not the default",
         "[Database]\nname=\n",
         {{"Database", "name", ""}}},
        {"value holding \"=\"", "[S]\nk=a=b==\n", {{"S", "k", "a=b=="}}},
        {"double quotes around the value go, inner blanks stay",
         "[S]\nk = \"  a b  \"\n",
         {{"S", "k", "  a b  "}}},
        {"single quotes around the value go", "[S]\nk='a;b'\n", {{"S", "k", "a;b"}}},
        {"quotes that do not match stay",
         "[S]\na=\"x'\nb=\"x\nc=x\"\nd=\"\ne='\nf=a\"b\"\ng=\"a\"b\n",
         {{"S", "a", "\"x'"},
          {"S", "b", "\"x"},
          {"S", "c", "x\""},
          {"S", "d", "\""},
          {"S", "e", "'"},
          {"S", "f", "a\"b\""},
          {"S", "g", "\"a\"b"}}},
        {"only one pair of quotes goes", "[S]\nk=\"\"x\"\"\n", {{"S", "k", "\"x\""}}},
        {"an empty pair of quotes is the empty text", "[S]\nk=\"\"\n", {{"S", "k", ""}}},
        {"Windows paths keep their backslashes",
         "[IniServidor]\nnomearquivo=\\\\servidor\\melkora\\Dados\\servidor.ini\n"
         "[Database]\npath=C:\\melkora\\Dados\\\n",
         {{"IniServidor", "nomearquivo", "\\\\servidor\\melkora\\Dados\\servidor.ini"},
          {"Database", "path", "C:\\melkora\\Dados\\"}}},
    });
}

// A semicolon starts a comment only as the first nonblank character of a line. A bare `Servidor`
// does not claim the name ahead of a later `Servidor=b`. Keys above the first header stay out of
// reach even when section "" is asked for.
TEST(ArquivoIni, ComentariosELinhasSemChave) {
    verificar({
        {"a line starting with \";\" is a comment",
         "[S]\n;a=1\n \t;b=2\nc=3\n",
         {{"S", "a", kPadrao}, {"S", "b", kPadrao}, {"S", "c", "3"}}},
        {"no inline comments",
         "[S]\nname=banco.fdb ; antigo\nhost=x # y\n",
         {{"S", "name", "banco.fdb ; antigo"}, {"S", "host", "x # y"}}},
        {"\"#\" starts no comment", "[S]\n#k=1\n", {{"S", "#k", "1"}}},
        {"a line without \"=\" is no key, a later key of the name is",
         "[S]\nServidor\nServidor=b\n",
         {{"S", "Servidor", "b"}}},
        {"a line without \"=\" alone", "[S]\nServidor\n", {{"S", "Servidor", kPadrao}}},
        {"keys before the first section belong to none",
         "Servidor=a\n[S]\nx=1\n",
         {{"", "Servidor", kPadrao}, {"S", "Servidor", kPadrao}, {"S", "x", "1"}}},
        {"no sections at all",
         "Servidor=a\npath=/b/\n",
         {{"", "Servidor", kPadrao}, {"Database", "Servidor", kPadrao}}},
        {"empty file", "", {{"S", "k", kPadrao}}},
    });
}

// The name between `[` and the last `]` is trimmed, so `[Outra] resto ] fim` is the section
// `Outra] resto`. With no `]`, the line is treated as any other: `[Database` has no `=` and is
// ignored, which leaves S open to receive `name=a`.
TEST(ArquivoIni, CabecalhosDeSecao) {
    verificar({
        {"header runs to the last \"]\"",
         "[Data]base]\nk=1\n[Outra] resto ] fim\nj=2\n",
         {{"Data]base", "k", "1"}, {"Outra] resto", "j", "2"}}},
        {"text after the last \"]\" is dropped",
         "[Database] texto\nk=1\n",
         {{"Database", "k", "1"}}},
        {"\"[\" without \"]\" starts no section",
         "[S]\n[Database\nname=a\n",
         {{"Database", "name", kPadrao}, {"S", "name", "a"}}},
        {"\"[\" without \"]\" holding \"=\" is a key", "[S]\n[x=1\n", {{"S", "[x", "1"}}},
        {"section missing", "[S]\nk=1\n", {{"T", "k", kPadrao}}},
    });
}

// Sections of the same name are not merged: Servidor is absent from the first Database, so the
// lookup gives the default although `[DATABASE]` further down holds `Servidor=c`.
TEST(ArquivoIni, PrimeiraSecaoEPrimeiraChaveVencem) {
    verificar({
        {"first key of a name wins",
         "[Database]\nServidor=primeiro\nSERVIDOR=segundo\n",
         {{"Database", "Servidor", "primeiro"}}},
        {"only the first section of a name is searched",
         "[Database]\nname=a\n[Outra]\nx=1\n[DATABASE]\nname=b\nServidor=c\n",
         {{"Database", "name", "a"}, {"Database", "Servidor", kPadrao}, {"Outra", "x", "1"}}},
        {"an empty first section hides a later one",
         "[Database]\n[Database]\nname=b\n",
         {{"Database", "name", kPadrao}}},
    });
}

// The BOM has to go before the first line is judged; left in place, the line would not begin with
// `[` or `;`, and the header or comment would be missed.
TEST(ArquivoIni, FinsDeLinhaEBom) {
    verificar({
        {"CR only",
         "[Database]\rname=a\rpath=/p/\r",
         {{"Database", "name", "a"}, {"Database", "path", "/p/"}}},
        {"CR LF",
         "[Database]\r\nname=a\r\npath=/p/\r\n",
         {{"Database", "name", "a"}, {"Database", "path", "/p/"}}},
        {"mixed, blank lines and LF CR",
         "\r\n\n\r[Database]\n\rname=a\r\r\npath=/p/",
         {{"Database", "name", "a"}, {"Database", "path", "/p/"}}},
        {"no line end at the end of the file", "[S]\nk=fim", {{"S", "k", "fim"}}},
        {"UTF-8 BOM skipped", "\xEF\xBB\xBF[Database]\nname=a\n", {{"Database", "name", "a"}}},
        {"BOM before a comment",
         "\xEF\xBB\xBF;[S]\n[T]\nk=2\n",
         {{"S", "k", kPadrao}, {"T", "k", "2"}}},
    });
}

// Text that is not valid UTF-8 is converted from Windows-1252, even after a BOM: 0xE7 becomes ç,
// 0x80 becomes €, and 0x81 becomes U+0081, bytes C2 81. The binary case passes explicit lengths,
// 13 bytes for each half, because a NUL would otherwise end the literal; the value of z must keep
// that NUL and the y after it.
TEST(ArquivoIni, CodificacaoEBytesBinarios) {
    verificar({
        {"UTF-8 stays",
         "[Configuracao]\npastamestre=/srv/Programação/Mestre\n",
         {{"Configuracao", "pastamestre", "/srv/Programação/Mestre"}}},
        {"Windows-1252 becomes UTF-8",
         "[Configuracao]\npastamestre=C:\\Programa\xE7\xE3o\\Mestre \x80\n",
         {{"Configuracao", "pastamestre", "C:\\Programação\\Mestre €"}}},
        {"BOM then Windows-1252", "\xEF\xBB\xBF[S]\nk=a\xE9\n", {{"S", "k", "aé"}}},
        {"binary bytes",
         std::string("[S]\nk=\x01\x02\xFF\xFE\x81\x7F\n", 13) +
             std::string("z=\0y\n[T]\nw=1\n", 13),
         {{"S", "k", "\x01\x02\xC3\xBF\xC3\xBE\xC2\x81\x7F"},
          {"S", "z", std::string("\0y", 2)},
          {"T", "w", "1"}}},
    });
}

TEST(ArquivoIni, LinhasLongasSaoUmaLinha) {
    const std::string mega(1 << 20, 'x');
    std::vector<Caso> casos = {
        {"1 MB value",
         "[Database]\nname=" + mega + "\npath=/p/\n",
         {{"Database", "name", mega}, {"Database", "path", "/p/"}}},
        {"1 MB comment", "[Database]\n;" + mega + "\npath=/p/\n", {{"Database", "path", "/p/"}}},
    };
    // A reader that cuts lines at a buffer size would see a key where the cut falls.
    for (std::size_t tamanho : {255u, 256u, 1023u, 1024u, 4095u, 4096u, 32767u, 65535u, 65536u}) {
        // Makes `Servidor=` start exactly tamanho bytes into the line: for 255, the prefix takes
        // 11 bytes and the filler 244.
        const std::string prefixo = "comentario=";
        const std::string enchimento(tamanho - prefixo.size(), 'y');
        casos.push_back({"key after " + std::to_string(tamanho) + " bytes",
                         "[Database]\n" + prefixo + enchimento + "Servidor=maligno\n",
                         {{"Database", "Servidor", kPadrao},
                          {"Database", "comentario", enchimento + "Servidor=maligno"}}});
        // The header here is part of a comment, so Servidor joins name in the first section. Taken
        // as a real header, it would put Servidor in a second Database and the lookup would give
        // kPadrao.
        casos.push_back({"header after " + std::to_string(tamanho) + " bytes",
                         "[Database]\nname=a\n;" + enchimento + "[Database]\nServidor=x\n",
                         {{"Database", "Servidor", "x"}, {"Database", "name", "a"}}});
    }
    verificar(casos);
}

TEST(ArquivoIni, ArquivoAusenteOuIlegivelEhVazio) {
    PastaTemporaria pasta;
    pasta.criarPasta("uma.ini");
    // A missing file, a folder, a file that opens but fails to read at offset 0, an empty path and
    // a missing parent folder must each give a usable, empty INI with no exception.
    for (const std::string& caminho :
         {pasta / "nao-existe.ini", pasta / "uma.ini", std::string("/proc/self/mem"),
          std::string(""), pasta / "nao-existe/x.ini"}) {
        SCOPED_TRACE(caminho);
        EXPECT_EQ(ArquivoIni::carregar(caminho).ler("S", "k", kPadrao), kPadrao);
    }
}

// Only a regular file within the size limit is read; anything else is an empty INI, and no
// reader waits for a named pipe's writer.
TEST(ArquivoIni, SoArquivoComumDentroDoLimite) {
    PastaTemporaria pasta;
    const std::string chave = "[S]\r\nk=v\r\n";
    int n = 0;
    for (const auto& especial : teste::ArquivosIncomuns()) {
        SCOPED_TRACE(especial.nome);
        const std::string caminho = pasta / ("especial" + std::to_string(++n) + ".ini");
        especial.criar(caminho);
        // Starts empty, so the comparison with kPadrao also fails if the lambda never assigns it.
        std::string valor;
        EXPECT_FALSE(teste::Bloqueou(
            caminho, [&] { valor = ArquivoIni::carregar(caminho).ler("S", "k", kPadrao); }));
        EXPECT_EQ(valor, kPadrao);
    }
    struct Caso {
        const char* nome;
        std::uintmax_t tamanho;
        std::string esperado;
    };
    // The limit is inclusive: a file of exactly kLimiteArquivoIni bytes still yields v, and one
    // more byte gives the default. The last size, 300 << 20, is 314,572,800 bytes.
    const Caso casos[] = {
        {"at the limit", kLimiteArquivoIni, "v"},
        {"one byte past", kLimiteArquivoIni + 1, kPadrao},
        {"300 MB", std::uintmax_t{300} << 20, kPadrao},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string caminho =
            teste::EscreverEsparso(pasta / "grande.ini", chave, caso.tamanho);
        EXPECT_EQ(ArquivoIni::carregar(caminho).ler("S", "k", kPadrao), caso.esperado);
    }
}

TEST(ArquivoIni, DeTextoSegueAsMesmasRegras) {
    // Combines a BOM, CR line ends, blanks around `=`, quotes and a section name in another case.
    // Without a third argument ler falls back to "", which the second check relies on for the
    // absent key.
    const auto ini = ArquivoIni::deTexto("\xEF\xBB\xBF[database]\rServidor = \"a\"\r");
    EXPECT_EQ(ini.ler("Database", "servidor"), "a");
    EXPECT_EQ(ini.ler("Database", "name"), "");
}

}  // namespace
}  // namespace melkora::platform
