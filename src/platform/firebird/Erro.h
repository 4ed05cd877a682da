#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace melkora::fb {

// A database error: the client's formatted message and the ISC error codes of the status
// vector (the first one is the main code).
class Erro : public std::runtime_error {
public:
    Erro(const std::string& mensagem, std::vector<std::intptr_t> codigos,
         std::string classe = "EIBInterBaseError");

    std::intptr_t codigoIsc() const { return codigos_.empty() ? 0 : codigos_.front(); }
    const std::vector<std::intptr_t>& codigos() const { return codigos_; }
    bool contem(std::intptr_t codigo) const;
    // True when the attachment can no longer talk to the server: the client's wording of a lost
    // link or of a statement that can no longer run (matched with letter case, anywhere in the
    // message), or a code of a lost link, a database shut down or an attachment ended by an
    // administrator.
    bool conexaoPerdida() const;
    // Name of the error's class, shown after the connection failure message.
    const std::string& classe() const { return classe_; }

private:
    std::vector<std::intptr_t> codigos_;
    std::string classe_;
};

}  // namespace melkora::fb
