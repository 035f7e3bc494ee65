#include <string>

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

// A second copy of the program: its own state on the same folder, writing its
// records as soon as the parent lets it go.
[[noreturn]] void run_copy(const std::filesystem::path& root, int copy, int start_fd)
{
    char go = 0;
    (void)::read(start_fd, &go, 1);
    auto state = vault_test::make_state(root);
    for (int i = 0; i < RECORDS_PER_COPY; ++i)
    {
        const std::string id = "c" + std::to_string(copy) + "_" + std::to_string(i);
        const bool secure = (i % 2) == 1;
        if (secure && !operations::unlock_vault(*state, "master"))
        {
            ::_exit(2);
        }
        if (!operations::write_vault_record(*state, id, secure, "record of " + id))
        {
            ::_exit(1);
        }
    }
    ::_exit(0);
}

TEST(VaultAcrossCopies, two_processes_writing_one_vault_folder_lose_nothing)
{
    test_support::Sandbox sandbox;
    {
        auto setup = vault_test::make_state(sandbox.root());
        ASSERT_TRUE(operations::setup_master_password(*setup, "master"));
    }
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int copy = 0; copy < 2; ++copy)
    {
        children[copy] = ::fork();
        ASSERT_GE(children[copy], 0);
        if (children[copy] == 0)
        {
            ::close(start[1]);
            run_copy(sandbox.root(), copy, start[0]);
        }
    }
    ::close(start[0]);
    // Closing the pipe releases both copies at once.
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
