#include "platform/Soquetes.h"

namespace melkora::platform {

// The client's abort cuts the link of an attachment; an attach in progress keeps only the
// client's own connect time-out.
void Soquete::detectarQueda() const noexcept {}

void Soquete::interromper() const noexcept {}

SoquetesAbertos::SoquetesAbertos() = default;

std::vector<Soquete> SoquetesAbertos::novos() const {
    return {};
}

}  // namespace melkora::platform
