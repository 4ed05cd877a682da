#pragma once

#include <string>
#include <utility>
#include <vector>

// The environment of a program we start through the shell: ours without the variables whose
// names start with "MELKORA_", compared ignoring letter case as Windows compares variable names
// (our own settings, the database password among them).
namespace melkora::platform::windows {

// Takes our variables out of the process environment while it lives, for starts that take no
// environment of their own (the shell's "open"); puts them back at the end.
class SemVariaveisProprias {
public:
    SemVariaveisProprias();
    ~SemVariaveisProprias();
    SemVariaveisProprias(const SemVariaveisProprias&) = delete;
    SemVariaveisProprias& operator=(const SemVariaveisProprias&) = delete;

private:
    std::vector<std::pair<std::wstring, std::wstring>> retiradas_;
};

}  // namespace melkora::platform::windows
