#pragma once

#include <string>
#include <unordered_set>

namespace melkora::checks {

// The recorded set of pending operations: its text stays the ids joined by ";", but ids are
// compared whole (12 is new while 123 is recorded). Building it and each test are linear.
class OperacoesRegistradas {
public:
    explicit OperacoesRegistradas(std::string& lista);

    // Appends ";" + id to the text when the id is not recorded yet; true then.
    bool registrarSeNova(const std::string& id);

private:
    std::string& lista_;
    std::unordered_set<std::string> ids_;
};

}  // namespace melkora::checks
