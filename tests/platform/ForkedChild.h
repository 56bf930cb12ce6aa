// A child process of a test, standing in for another process of the user (a second start, the
// updater): it runs a body that reports a text back and then stays, keeping what the body took
// (locks, sockets), until the object goes. A child made later holds the earlier ones' pipes too, so
// they go in the reverse order of their making (as locals do).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace testsupport {

class ForkedChild {
public:
    using Report = std::function<void(const std::string&)>;

    // `body` calls its argument once with its text; the call returns when the object goes.
    explicit ForkedChild(const std::function<void(const Report&)>& body) {
        int out[2];
        int stay[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(stay, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(out[0]);
            ::close(stay[1]);
            bool reported = false;
            body([&](const std::string& text) {
                for (std::size_t done = 0; done < text.size();) {
                    const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
                    if (n < 0 && errno == EINTR) {
                        continue;
                    }
                    if (n <= 0) {
                        break;
                    }
                    done += static_cast<std::size_t>(n);
                }
                ::close(out[1]);
                reported = true;
                char end = 0;
                while (::read(stay[0], &end, 1) < 0 && errno == EINTR) {
                }
            });
            if (!reported) {
                ::close(out[1]);
            }
            ::_exit(0);
        }
        ::close(out[1]);
        ::close(stay[0]);
        stay_ = stay[1];
        if (pid_ > 0) {
            char buffer[512];
            for (;;) {
                const ssize_t n = ::read(out[0], buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                report_.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(out[0]);
    }
    ~ForkedChild() {
        if (stay_ >= 0) {
            ::close(stay_);
        }
        if (pid_ > 0) {
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // What the body reported; empty when the child could not be made.
    const std::string& Text() const { return report_; }

private:
    pid_t pid_ = -1;
    int stay_ = -1;
    std::string report_;
};

}  // namespace testsupport
