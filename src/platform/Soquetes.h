#pragma once

#include <string>
#include <utility>
#include <vector>

// The process's own TCP sockets, for a watchdog that must end a call blocked on a link that went
// silent. Where the system gives no such view (Windows) there are none: there the database
// client's own abort of the attachment does that job.
namespace melkora::platform {

class Soquete {
public:
    Soquete(int descritor, std::string identidade)
        : descritor_(descritor), identidade_(std::move(identidade)) {}

    // TCP keepalive and a limit on unacknowledged data: a link that is gone (no answer at TCP
    // level) fails the waiting call within about half a minute.
    void detectarQueda() const noexcept;
    // Shuts the socket down, so a call blocked on it fails at once (also a connect in progress).
    void interromper() const noexcept;

private:
    int descritor_;
    std::string identidade_;  // the system's name for the socket, to tell a reused descriptor
};

// The TCP sockets that the process opened between construction and novos(), connected or still
// connecting: the client ends (listening sockets and the connections they took are left out).
class SoquetesAbertos {
public:
    SoquetesAbertos();
    std::vector<Soquete> novos() const;

private:
    std::vector<std::string> antes_;
};

}  // namespace melkora::platform
