#pragma once

#include <string>
#include <vector>

// Names of the installation's files and programs that more than one part of the program must
// agree on.
namespace melkora::config {

// The ERP's programs: while either runs, the assistant stays.
inline const std::vector<std::string> kProgramasErp{"melkoraEmpresa.exe", "melkoraEmpresa4.exe"};
// Beside the program, this one says which ERP INI holds the server INI's name.
inline constexpr const char* kProgramaErp4 = "melkoraempresa4.exe";
inline constexpr const char* kIniErp4 = "melkoraempresa4.ini";
inline constexpr const char* kIniErp = "melkoraempresa.ini";
// In the data folder: a first line "DESCONECTAR" asks every assistant to leave.
inline constexpr const char* kArquivoConectado = "Conectado.txt";
// In the update folder: the outside updater that replaces the program.
inline constexpr const char* kAtualizador = "melkoraAtualizador.exe";
// Beside the program: while it is there, the self-update does not run (a developer's copy).
inline constexpr const char* kMarcadorDepuracao = "DebugarTarvel.tmp";
// Beside the program: the notice file.
inline constexpr const char* kArquivoMensagens = "melkoraAssistenteMSG.txt";

}  // namespace melkora::config
