#pragma once

#include <string>
#include <vector>

#include "config/Ambiente.h"
#include "support/PastaTemporaria.h"
#include "support/ServidorHttpTeste.h"

namespace melkora::teste {

// An ERP installation in a temp folder: the program folder "melkoraZazivid" and the data folder
// "Servidor" with the server INI.
// So that a start goes past the self-update and the version check quietly, it also holds the
// program file, the update folder "Update" with the program's copy (same time) and an updater
// stand-in that records its arguments, and a site on loopback that serves every ".ERP" file.
class InstalacaoErp {
public:
    InstalacaoErp();

    const std::string& pastaPrograma() const { return pastaPrograma_; }
    const std::string& pastaServidor() const { return pastaServidor_; }
    std::string iniServidor() const { return pastaServidor_ + "/melkoraServidor.ini"; }

    // ERP INI naming the server INI, and the server INI with its [Database] values.
    void configurar(const std::string& servidor, const std::string& path, const std::string& nome);
    // Points the ERP INI at a database connection string of the local or server form.
    void configurarBanco(const std::string& stringConexao);
    std::string escreverNoPrograma(const std::string& nome, const std::string& conteudo) const;

    config::Ambiente ambiente(std::vector<std::string> argumentos = {"1"}) const;

    std::string programa() const { return pastaPrograma_ + "/melkoraAssistente"; }
    std::string pastaAtualizacao() const { return raiz / "Update"; }
    // Where the updater stand-in writes its arguments, each ended by a NUL.
    std::string registroAtualizador() const { return raiz / "melkoraAtualizador.argv"; }

    PastaTemporaria raiz;
    ServidorHttpTeste site;

private:
    std::string pastaPrograma_;
    std::string pastaServidor_;
};

}  // namespace melkora::teste
