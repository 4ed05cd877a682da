#pragma once

#include <string>
#include <vector>

#include "common/Ambiente.h"
#include "support/PastaTemporaria.h"

namespace melkora::teste {

// An ERP installation in a temp folder: the program folder "melkoraZazivid" and the data folder
// "Servidor" with the server INI.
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

    app::Ambiente ambiente(std::vector<std::string> argumentos = {"1"}) const;

    PastaTemporaria raiz;

private:
    std::string pastaPrograma_;
    std::string pastaServidor_;
};

}  // namespace melkora::teste
