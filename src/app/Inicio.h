#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LinhaComando.h"
#include "config/Ambiente.h"
#include "platform/Registro.h"

namespace melkora::app {

// Where and how the program runs: its file, the command line and its settings.
config::Ambiente MontarAmbiente(const std::string& caminhoPrograma,
                                std::vector<std::string> argumentos);

// Opens the run's log where the settings say, at their level, and writes the first line
// (version, program, command line).
std::unique_ptr<platform::registro::Arquivo> AbrirRegistro(const config::Ambiente& ambiente);

// The log's closing line with the exit code, written once however the process ends (also from
// an exit handler while the program still runs).
void RegistrarFim(int codigo, const std::string& motivo = {});

// What a main file brings to the entry: its toolkit's part of the process.
struct PartesEntrada {
    // The command line without the program's name, as the ERP gave it.
    std::vector<std::string> argumentos;
    // The program's path, asked once help and version are answered.
    std::function<std::string()> caminhoPrograma;
    // Readies standard output and error for the request, before anything is written to them.
    std::function<void(PedidoLinhaComando)> prepararSaida;
    // Passes a request to end from outside (a signal, a console event) to the running
    // interface; called on another thread.
    std::function<void()> pedirEncerramento;
    // Brings the toolkit up and runs the program (ExecutarPrograma); returns its exit code.
    std::function<int(config::Ambiente)> executar;
    // Shows an error that escaped the run, and logs it.
    std::function<void(const std::exception&)> erroFatal;
};

// The entry that both programs share; called first in main(), before any thread exists. Help
// and version are answered at once; then come the settings, the log and the wait for signals,
// and the self-check or the run, with the log's closing line. Returns the exit code.
int Entrar(PartesEntrada partes);

}  // namespace melkora::app
