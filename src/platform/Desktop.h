#pragma once

#include <string>

// The user's desktop: its folder and launchers on it.
namespace melkora::platform::desktop {

// The desktop folder, without a trailing separator: what `xdg-user-dir DESKTOP` prints, else
// $HOME/Desktop. The folder may not exist.
std::string pastaDesktop();

// Extension of a launcher file on this desktop (".desktop").
std::string extensaoAtalho();

// Writes the launcher file `caminho` that starts the program `alvo`, with `descricao` as its
// name and comment, replacing a file of that name. False when it could not be written.
bool criarAtalho(const std::string& caminho, const std::string& alvo, const std::string& descricao);

// The launcher's text (freedesktop desktop entry).
std::string conteudoAtalho(const std::string& alvo, const std::string& descricao);

}  // namespace melkora::platform::desktop
