#pragma once

// Another process holding a lock file, for tests of what waits on one.

#include <filesystem>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace test_support
{

// Another process that holds the lock file: it signals once it holds the lock,
// then keeps it until released (or for `hold_ms` when given), then exits.
class LockHolder
{
public:
    explicit LockHolder(const std::filesystem::path& path, long hold_ms = -1)
    {
        int ready[2];
        int release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid_ = ::fork();
        if (pid_ == 0)
        {
            // Plain system calls only in the child.
            ::close(ready[0]);
            ::close(release[1]);
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            {
                ::_exit(2);
            }
            (void)!::write(ready[1], "L", 1);
            if (hold_ms >= 0)
            {
                timespec pause{hold_ms / 1000, (hold_ms % 1000) * 1000000};
                ::nanosleep(&pause, nullptr);
            }
            else
            {
                char byte;
                (void)!::read(release[0], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_fd_ = release[1];
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
    }

    ~LockHolder()
    {
        ::close(release_fd_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
};

} // namespace test_support
