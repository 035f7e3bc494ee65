#include "platform/system/process.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::system::process
{

std::expected<std::filesystem::path, std::string> current_exe()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
    {
        return std::unexpected(error.message());
    }
    return path;
}

namespace
{

// Waits for this layer's children and reaps each as it ends: one thread for
// all of them, polling a pidfd per child and an eventfd that brings news (a
// new child, or the end). The thread runs while children are outstanding and
// is joined when the next one starts or at exit; a child still running then
// is left to the system.
class Reaper
{
public:
    Reaper()
        : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {}

    ~Reaper()
    {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        poke();
        if (thread_.joinable())
        {
            thread_.join();
        }
        for (const Child& child : children_)
        {
            ::close(child.pidfd);
        }
        if (wake_ >= 0)
        {
            ::close(wake_);
        }
    }

    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;

    void adopt(pid_t pid)
    {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        std::lock_guard lock(mutex_);
        if (pidfd < 0 || wake_ < 0)
        {
            // No pidfd here: the child is reaped the next time one ends or
            // at exit, by its pid.
            unwatched_.push_back(pid);
            reap_unwatched();
            return;
        }
        children_.push_back(Child{.pid = pid, .pidfd = pidfd});
        if (!running_)
        {
            if (thread_.joinable())
            {
                thread_.join();
            }
            running_ = true;
            thread_ = std::thread([this] { watch(); });
        }
        poke();
    }

    [[nodiscard]] std::size_t outstanding()
    {
        std::lock_guard lock(mutex_);
        reap_unwatched();
        return children_.size() + unwatched_.size();
    }

private:
    struct Child
    {
        pid_t pid;
        int pidfd;
    };

    void poke() const
    {
        if (wake_ >= 0)
        {
            const std::uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
        }
    }

    // Under `mutex_`.
    void reap_unwatched()
    {
        std::erase_if(unwatched_, [](pid_t pid) {
            int status = 0;
            return ::waitpid(pid, &status, WNOHANG) != 0;
        });
    }

    void watch()
    {
        pthread_setname_np(pthread_self(), "child-reaper");
        for (;;)
        {
            std::vector<pollfd> fds;
            {
                std::lock_guard lock(mutex_);
                if (closing_ || children_.empty())
                {
                    running_ = false;
                    return;
                }
                fds.push_back(pollfd{.fd = wake_, .events = POLLIN, .revents = 0});
                for (const Child& child : children_)
                {
                    fds.push_back(pollfd{.fd = child.pidfd, .events = POLLIN, .revents = 0});
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            {
                std::lock_guard lock(mutex_);
                running_ = false;
                return;
            }
            std::uint64_t news = 0;
            (void)!::read(wake_, &news, sizeof news);
            std::lock_guard lock(mutex_);
            std::erase_if(children_, [&](const Child& child) {
                const bool ended = std::any_of(fds.begin() + 1, fds.end(), [&](const pollfd& fd) {
                    return fd.fd == child.pidfd && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
                });
                if (!ended)
                {
                    return false;
                }
                int status = 0;
                while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR)
                {}
                ::close(child.pidfd);
                return true;
            });
        }
    }

    std::mutex mutex_;
    int wake_;
    bool closing_ = false;
    bool running_ = false;
    std::vector<Child> children_;
    std::vector<pid_t> unwatched_;
    std::thread thread_;
};

Reaper& reaper()
{
    static Reaper reaper;
    return reaper;
}

} // namespace

std::expected<void, std::string> spawn_detached(const std::filesystem::path& program)
{
    // Built before the child exists, so it outlives any use at exit.
    Reaper& children = reaper();
    const std::string path = program.string();
    char* arguments[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    if (const int error = ::posix_spawn(&child, path.c_str(), nullptr, nullptr, arguments, environ); error != 0)
    {
        return std::unexpected(std::string(std::strerror(error)));
    }
    children.adopt(child);
    return {};
}

std::size_t children_outstanding()
{
    return reaper().outstanding();
}

std::string restart(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments)
    {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return std::strerror(errno);
}

} // namespace platform::system::process
