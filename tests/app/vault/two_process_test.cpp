#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/vault/operations.hpp"
#include "app/vault/vault_fixture.hpp"

namespace two_process_test
{

namespace
{

using namespace keldmark_lib::vault;

constexpr int RECORDS_PER_COPY = 10;
// Set in the environment of the copies this test starts: the vault folder's
// root, the copy's number and the pipe end that lets it go.
constexpr const char* COPY_ROOT = "KELDMARK_TEST_VAULT_COPY_ROOT";
constexpr const char* COPY_NUMBER = "KELDMARK_TEST_VAULT_COPY";
constexpr const char* COPY_START_FD = "KELDMARK_TEST_VAULT_COPY_FD";
constexpr const char* COPY_TEST = "VaultAcrossCopies.one_copy_writes_its_records";

// A second copy of the program: this test binary started again, running only
// the copy's own test below. A fresh program rather than a fork, as two copies
// of the client are, so the copy starts its threads as any program does.
pid_t start_copy(const std::filesystem::path& root, int copy, int start_fd)
{
    // Everything the copy gets is made before the fork: the parent has threads,
    // so the child calls nothing but exec.
    std::vector<std::string> env{
        std::string(COPY_ROOT) + "=" + root.string(),
        std::string(COPY_NUMBER) + "=" + std::to_string(copy),
        std::string(COPY_START_FD) + "=" + std::to_string(start_fd),
    };
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        env.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env)
    {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = "app_tests";
    std::string filter = std::string("--gtest_filter=") + COPY_TEST;
    std::vector<char*> argv{program.data(), filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::execve("/proc/self/exe", argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

// Runs only inside a copy started by the test below; elsewhere it skips.
TEST(VaultAcrossCopies, one_copy_writes_its_records)
{
    const char* root = std::getenv(COPY_ROOT);
    if (root == nullptr)
    {
        GTEST_SKIP() << "a copy of the two-process test runs this";
    }
    const int copy = std::atoi(std::getenv(COPY_NUMBER));
    const int start_fd = std::atoi(std::getenv(COPY_START_FD));
    char go = 0;
    ASSERT_EQ(::read(start_fd, &go, 1), 0) << "the pipe is closed to let the copies go";
    auto state = vault_test::make_state(root);
    for (int i = 0; i < RECORDS_PER_COPY; ++i)
    {
        const std::string id = "c" + std::to_string(copy) + "_" + std::to_string(i);
        const bool secure = (i % 2) == 1;
        if (secure)
        {
            auto unlocked = operations::unlock_vault(*state, "master");
            ASSERT_TRUE(unlocked) << unlocked.error().text;
        }
        auto written = operations::write_vault_record(*state, id, secure, "record of " + id);
        ASSERT_TRUE(written) << written.error().text;
    }
}

TEST(VaultAcrossCopies, two_processes_writing_one_vault_folder_lose_nothing)
{
    test_support::Sandbox sandbox;
    {
        auto setup = vault_test::make_state(sandbox.root());
        ASSERT_TRUE(operations::setup_master_password(*setup, "master"));
    }
    int start[2];
    // The write end is not inherited: closing it here releases both copies.
    ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
    // The read end must reach the copies through their exec.
    ASSERT_EQ(::fcntl(start[0], F_SETFD, 0), 0);
    pid_t children[2];
    for (int copy = 0; copy < 2; ++copy)
    {
        children[copy] = start_copy(sandbox.root(), copy, start[0]);
        ASSERT_GE(children[copy], 0);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    auto state = vault_test::make_state(sandbox.root());
    ASSERT_TRUE(operations::unlock_vault(*state, "master"));
    for (int copy = 0; copy < 2; ++copy)
    {
        for (int i = 0; i < RECORDS_PER_COPY; ++i)
        {
            const std::string id = "c" + std::to_string(copy) + "_" + std::to_string(i);
            auto record = operations::read_vault_record(*state, id, (i % 2) == 1);
            ASSERT_TRUE(record.has_value()) << record.error().text;
            EXPECT_EQ(*record, "record of " + id);
        }
    }
}

} // namespace

} // namespace two_process_test
