#pragma once

#include <unistd.h>

#include <utility>

namespace melkora::platform {

// Owner of a file descriptor.
class Descritor {
public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    Descritor(Descritor&& outro) noexcept : fd_(std::exchange(outro.fd_, -1)) {}
    Descritor& operator=(Descritor&&) = delete;
    ~Descritor() { fechar(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and returns close()'s result: a write's error may only show here (NFS, quotas).
    int fechar() {
        if (fd_ < 0) {
            return 0;
        }
        return ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

}  // namespace melkora::platform
