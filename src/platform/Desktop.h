#pragma once

#include <string>

// The user's desktop: its folder and launchers on it.
namespace melkora::platform::desktop {

// The desktop folder, without a trailing separator: on Linux what `xdg-user-dir DESKTOP`
// prints, else $HOME/Desktop; on Windows the shell's desktop directory. The folder may not
// exist.
std::string pastaDesktop();

// Extension of a launcher file on this desktop (".desktop" on Linux, ".lnk" on Windows).
std::string extensaoAtalho();

// Writes the launcher file `caminho` that starts the program `alvo`, with `descricao` as its
// name and comment, replacing a file of that name. False when it could not be written. On
// Windows a shell link; when the shell's link object cannot be had, std::runtime_error.
bool criarAtalho(const std::string& caminho, const std::string& alvo, const std::string& descricao);

// The launcher's text (freedesktop desktop entry; Linux only).
std::string conteudoAtalho(const std::string& alvo, const std::string& descricao);

}  // namespace melkora::platform::desktop
