/*
 * Both functions have empty bodies: calling them changes nothing and returns at once.
 */
#include "update/UnScript.h"

namespace melkora::update {

void RegistrarContextoAtualizacao(const app::Ambiente&, const std::string&) {}

void AtualizarAssistente(platform::Plataforma&, const app::Ambiente&, fb::Conexao&, int) {}

}  // namespace melkora::update
