/*
 * Creates folders in a sandbox and reads their permission bits back through `stat`. The tests
 * cover new levels, folders that were there before, a file standing in the path, and the folders
 * that an atomic file write makes on its way.
 */
#include "common/folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/atomic_file.hpp"
#include "support/sandbox.hpp"

namespace common_folders_test
{

namespace
{

namespace fs = std::filesystem;
using common::folders::create_private_folders;

// Keeps the permission, set-id and sticky bits and masks out the file type, so the result compares
// directly with an octal mode.
mode_t mode_of(const fs::path& path)
{
    struct stat st
    {};

    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(PrivateFolders, every_missing_level_is_owner_only)
{
    test_support::Sandbox sandbox;
    const fs::path deep = sandbox.path("a/b/c");
    // The call returns an error code, so false means success.
    ASSERT_FALSE(create_private_folders(deep));
    for (const auto* level : {"a", "a/b", "a/b/c"})
    {
        EXPECT_EQ(mode_of(sandbox.path(level)), 0700u) << level;
    }
}

TEST(PrivateFolders, existing_folders_keep_their_mode)
{
    test_support::Sandbox sandbox;
    const fs::path shared = sandbox.path("shared");
    ASSERT_TRUE(fs::create_directory(shared));
    // `create_directory` is subject to the process umask; `chmod` sets 0755 whatever the umask is.
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    ASSERT_FALSE(create_private_folders(shared / "mine"));
    EXPECT_EQ(mode_of(shared), 0755u);
    EXPECT_EQ(mode_of(shared / "mine"), 0700u);
    EXPECT_FALSE(create_private_folders(shared / "mine")) << "a second call finds it there";
}

TEST(PrivateFolders, a_file_in_the_way_is_refused)
{
    test_support::Sandbox sandbox;
    sandbox.write("plain", "x");
    // The file is refused both as a parent and as the target itself.
    EXPECT_EQ(create_private_folders(sandbox.path("plain/below")), std::make_error_code(std::errc::not_a_directory));
    EXPECT_EQ(create_private_folders(sandbox.path("plain")), std::make_error_code(std::errc::not_a_directory));
}

TEST(PrivateFolders, atomic_writes_make_private_folders)
{
    test_support::Sandbox sandbox;
    const fs::path target = sandbox.path("config/roster/one.json");
    ASSERT_TRUE(common::atomic_file::write_file_atomic(target, "{}"));
    EXPECT_EQ(mode_of(sandbox.path("config")), 0700u);
    EXPECT_EQ(mode_of(sandbox.path("config/roster")), 0700u);
}

} // namespace

} // namespace common_folders_test
