#include "userdata/ProdutosUsuario.h"

#include <exception>
#include <unordered_set>
#include <vector>

#include "platform/Encerramento.h"
#include "platform/firebird/CodigosIsc.h"
#include "userdata/ProgressoGeral.h"

namespace melkora::userdata {

namespace {

// The statements run once per user or product, prepared on first use and run again with the
// ids as parameters.
const char* const kLimparTodos = " delete from cad_produto_usuario where id_usuario = ?";
const char* const kContarMarcados =
    " select count(*) as qtde from cad_produto_usuario cpu where cpu.st_situacao = 'A' and "
    "cpu.id_usuario = ?";
const char* const kMarcarTodos =
    " update cad_produto_usuario set st_situacao = 'A' where id_usuario = ?";
// The user's rows, read once before they are marked instead of one lookup per product.
const char* const kListados =
    " select cpu.id_produto from cad_produto_usuario cpu where cpu.id_usuario = ?";
const char* const kIncluir =
    " INSERT INTO CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) VALUES (?,?,'I')";
const char* const kManter =
    " update cad_produto_usuario cpu set cpu.st_situacao = 'M' where cpu.id_usuario = ? and "
    "cpu.id_produto = ?";
// Asked to end half-way through a user: every row not reached yet goes back to "M", as it was
// before the mark, in one statement whatever the number of rows and the link's round trip.
const char* const kRestaurar =
    " update cad_produto_usuario set st_situacao = 'M' where id_usuario = ? and st_situacao = "
    "'A'";
const char* const kVarrer =
    " delete from cad_produto_usuario cpu where cpu.st_situacao = 'A' and cpu.id_usuario = ?";

// Closes the progress window when the call ends, after the queries and the transaction
// declared after it are released, also when an error escapes.
class FechamentoProgresso {
public:
    explicit FechamentoProgresso(platform::Ui& ui) : ui_(ui) {}
    ~FechamentoProgresso() {
        try {
            FecharProgresso(ui_);
        } catch (const std::exception&) {
            // Closing a window must not hide the call's own outcome.
        }
    }
    FechamentoProgresso(const FechamentoProgresso&) = delete;
    FechamentoProgresso& operator=(const FechamentoProgresso&) = delete;

private:
    platform::Ui& ui_;
};

// The working objects of one call. The writing statements are the only ones bound to the
// call's own transaction; the reads run in the connection's default transaction, which is
// read committed and so sees the marks committed here.
struct Trabalho {
    explicit Trabalho(fb::Conexao& conexao)
        : transacao(conexao),
          usuarios(conexao),
          contarMarcados(conexao),
          listados(conexao),
          produtos(conexao),
          limparTodos(conexao, transacao),
          marcarTodos(conexao, transacao),
          incluir(conexao, transacao),
          manter(conexao, transacao),
          restaurar(conexao, transacao),
          varrer(conexao, transacao),
          conferirManter(!conexao.remota()) {
        contarMarcados.sql(kContarMarcados);
        listados.sql(kListados);
        limparTodos.sql(kLimparTodos);
        marcarTodos.sql(kMarcarTodos);
        incluir.sql(kIncluir);
        manter.sql(kManter);
        restaurar.sql(kRestaurar);
        varrer.sql(kVarrer);
    }

    // Runs a statement for the user (and product); the commit is the caller's.
    static void executar(fb::Consulta& comando, std::int64_t usuario) {
        comando.parametro(0, usuario);
        comando.executar();
    }
    static void executar(fb::Consulta& comando, std::int64_t usuario, std::int64_t produto) {
        comando.parametro(0, usuario);
        comando.parametro(1, produto);
        comando.executar();
    }

    std::int64_t marcados(std::int64_t usuario) {
        executar(contarMarcados, usuario);
        const std::int64_t quantidade = contarMarcados.inteiro("qtde");
        contarMarcados.fechar();
        return quantidade;
    }

    // The products the user has rows for (a row found is a listed product, whatever its id,
    // 0 included).
    std::unordered_set<std::int64_t> produtosListados(std::int64_t usuario) {
        std::unordered_set<std::int64_t> produtos;
        listados.parametro(0, usuario);
        for (listados.abrir(); !listados.fimDados(); listados.proximo()) {
            produtos.insert(listados.inteiro("id_produto"));
        }
        listados.fechar();
        return produtos;
    }

    // Keeps the product's row, or inserts it when there is none. The list read at the start
    // decides which comes first; when another connection committed the row since, the keep
    // follows the insert. A row deleted since: see conferirManter.
    void gravar(std::int64_t usuario, std::int64_t produto, bool listado) {
        if (listado) {
            executar(manter, usuario, produto);
            if (!conferirManter || manter.linhasAfetadas() > 0) {
                return;
            }
        }
        try {
            executar(incluir, usuario, produto);
        } catch (const fb::Erro& erro) {
            if (!erro.contem(fb::codigos::kChaveDuplicada)) {
                throw;
            }
            // The row another connection has inserted and not committed yet cannot be kept:
            // the insert's error stands, as it would after a lookup.
            executar(manter, usuario, produto);
            if (manter.linhasAfetadas() == 0) {
                throw;
            }
        }
    }

    // The allowed products whose rows another connection deleted while they were kept: inserted
    // now, so that the rows end as a lookup per product would have left them.
    void incluirSumidos(std::int64_t usuario, const std::vector<std::int64_t>& permitidos) {
        const std::unordered_set<std::int64_t> presentes = produtosListados(usuario);
        std::unordered_set<std::int64_t> feitos;
        for (const std::int64_t produto : permitidos) {
            if (!presentes.contains(produto) && feitos.insert(produto).second) {
                gravar(usuario, produto, false);
                transacao.commitRetaining();
            }
        }
    }

    // Asked to end half-way through a user: marks left behind would make every later start
    // warn until a forced rebuild. One statement and one commit, so that it fits in the time
    // the end allows on any link; the next start rebuilds the rows.
    void restaurarMarcados(std::int64_t usuario) {
        executar(restaurar, usuario);
        transacao.commitRetaining();
    }

    // Declared first, released last: commits whatever it still holds.
    fb::Transacao transacao;
    fb::Consulta usuarios;
    fb::Consulta contarMarcados;
    fb::Consulta listados;
    fb::Consulta produtos;
    fb::Consulta limparTodos;
    fb::Consulta marcarTodos;
    fb::Consulta incluir;
    fb::Consulta manter;
    fb::Consulta restaurar;
    fb::Consulta varrer;
    // A row another connection deleted since the list was read is inserted again. In this
    // process the keep's row count costs less than a call, so it is asked after each keep;
    // through a server it would be one more round trip per product, so there the user's rows
    // are read once more after the loop instead (incluirSumidos).
    const bool conferirManter;
};

struct Usuario {
    std::int64_t id;
    std::string acesso;
    bool restricaoSegmento;
    bool restricaoVenda;
};

// The users, read before any of them is rebuilt. A cursor left open on the default transaction
// for the whole rebuild would keep it active, and while it is the engine keeps the older
// versions of the rows marked and kept, which later writes and reads of them walk.
std::vector<Usuario> LerUsuarios(fb::Consulta& usuarios) {
    std::vector<Usuario> lidos;
    for (usuarios.abrir(); !usuarios.fimDados(); usuarios.proximo()) {
        lidos.push_back(Usuario{usuarios.inteiro("id_usuario"), usuarios.texto("NM_ACESSO"),
                                usuarios.texto("ST_RESTRICAO_PRO_SEG") == "S",
                                usuarios.texto("ST_RESTRICAO_PRO_VENDA") == "S"});
    }
    usuarios.fechar();
    return lidos;
}

// An unrestricted user loses every row. Returns false when the rebuild must stop.
bool LimparUsuario(Trabalho& trabalho, std::int64_t usuario, std::string& resultado) {
    try {
        Trabalho::executar(trabalho.limparTodos, usuario);
    } catch (const std::exception&) {
        resultado = "E1";
        return false;
    }
    trabalho.transacao.commitRetaining();
    if (trabalho.marcados(usuario) > 0) {
        resultado = "E1";
    }
    return true;
}

// Mark, keep or insert every allowed product, sweep. Returns false when the rebuild must stop;
// throws ProgramaEncerrado when the program is asked to end, leaving no row marked.
bool ReconstruirUsuario(Trabalho& trabalho, const Usuario& usuario, const platform::Ui& ui,
                        std::string& resultado) {
    // Read before the mark, while the rows have no older version for the read to pass.
    std::unordered_set<std::int64_t> listados = trabalho.produtosListados(usuario.id);
    try {
        Trabalho::executar(trabalho.marcarTodos, usuario.id);
    } catch (const std::exception&) {
        resultado = "E4";
        return false;
    }
    trabalho.transacao.commitRetaining();

    const std::string textoProdutos =
        TextoConsultaProdutos(usuario.restricaoSegmento, usuario.restricaoVenda);
    if (trabalho.produtos.sql() != textoProdutos) {
        trabalho.produtos.sql(textoProdutos);
    }
    std::vector<std::int64_t> permitidos;
    trabalho.produtos.parametro(0, usuario.id);
    for (trabalho.produtos.abrir(); !trabalho.produtos.fimDados(); trabalho.produtos.proximo()) {
        permitidos.push_back(trabalho.produtos.inteiro("id_produto"));
    }
    trabalho.produtos.fechar();
    for (const std::int64_t produto : permitidos) {
        if (ui.encerramentoPedido()) {
            trabalho.restaurarMarcados(usuario.id);
            throw ProgramaEncerrado(0);
        }
        // Inserted now, listed for a product the query returns again.
        const bool listado = !listados.insert(produto).second;
        trabalho.gravar(usuario.id, produto, listado);
        trabalho.transacao.commitRetaining();
    }
    if (!trabalho.conferirManter) {
        trabalho.incluirSumidos(usuario.id, permitidos);
    }

    Trabalho::executar(trabalho.varrer, usuario.id);
    trabalho.transacao.commitRetaining();
    if (trabalho.marcados(usuario.id) > 0) {
        resultado = "E3";
    }
    return true;
}

}  // namespace

std::string TextoConsultaProdutos(bool restricaoSegmento, bool restricaoVenda) {
    std::string texto =
        " select cp.id_produto from cad_produto cp inner join sis_usuario su on (su.id_usuario "
        "= ?) where 0=0 ";
    if (restricaoSegmento) {
        texto += " and (";
        for (int coluna = 2; coluna <= 9; ++coluna) {
            const std::string nome = "ct_outros_" + std::to_string(coluna);
            texto += " (cp." + nome + " = 'S' and su." + nome + " = 'S')";
            if (coluna < 9) {
                texto += " or";
            }
        }
        texto += " )";
    }
    if (restricaoVenda) {
        texto += " and (cp.st_venda = 'S')";
    }
    texto += " order by cp.id_produto";
    return texto;
}

std::string AtualizarProdutosUsuario(platform::Plataforma& plataforma, std::int32_t usuario,
                                     const std::string& forcar, fb::Conexao& conexao) {
    platform::Ui& ui = plataforma.ui;
    FechamentoProgresso fechamento(ui);
    Trabalho trabalho(conexao);
    std::string resultado = "OK";

    std::string textoUsuarios =
        " select id_usuario, nm_usuario, NM_ACESSO, ST_RESTRICAO_PRO_SEG, ST_RESTRICAO_PRO_VENDA "
        "from sis_usuario";
    if (usuario != 0) {
        textoUsuarios += " where id_usuario = " + std::to_string(usuario);
    }
    fb::Consulta& usuarios = trabalho.usuarios;
    usuarios.sql(textoUsuarios);
    const std::vector<Usuario> lidos = LerUsuarios(usuarios);
    MostrarProgresso(ui);

    for (const Usuario& atual : lidos) {
        // Asked to end: stop before the next user (within a user, see ReconstruirUsuario).
        if (ui.encerramentoPedido()) {
            throw ProgramaEncerrado(0);
        }
        DefinirProgresso(ui, "Aguarde ...",
                         "Atualizando tabela de produtos do usuário " + atual.acesso,
                         "Aguarde o processamento...", 0, 1);

        if (!atual.restricaoSegmento && !atual.restricaoVenda) {
            if (!LimparUsuario(trabalho, atual.id, resultado)) {
                break;
            }
            continue;
        }
        if (forcar != "S" && trabalho.marcados(atual.id) > 0) {
            resultado = "E2";
            continue;
        }
        if (!ReconstruirUsuario(trabalho, atual, ui, resultado)) {
            break;
        }
        AvancarProgresso(ui);
    }
    return resultado;
}

}  // namespace melkora::userdata
