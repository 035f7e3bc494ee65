/*
 * Checks a bounded file read against real files in a sandbox folder. The first test compares the
 * kept bytes and the `exceeds` flag around a limit of 10, the second the error codes for a path
 * with nothing there and for a folder.
 */
#include "common/bounded_read.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace bounded_read_test
{

namespace
{

using common::bounded_read::read_file_bounded;

TEST(BoundedRead, reads_up_to_the_limit_whole_and_says_when_a_file_is_longer)
{
    test_support::Sandbox box;

    struct Case
    {
        std::size_t size;
        bool exceeds;
        std::size_t kept;
    };

    // A file of exactly 10 bytes does not exceed the limit. Past it, 11 bytes are kept, one more
    // than the limit, however long the file is: 11 and 70000 give the same result.
    for (const Case c :
         {Case{0, false, 0}, Case{9, false, 9}, Case{10, false, 10}, Case{11, true, 11}, Case{70000, true, 11}})
    {
        SCOPED_TRACE(c.size);
        box.write("f", std::string(c.size, 'x'));
        auto file = read_file_bounded(box.path("f"), 10);
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_EQ(file->exceeds, c.exceeds);
        EXPECT_EQ(file->bytes.size(), c.kept);
    }
    // Larger than one read's chunk, within the limit.
    box.write("big", std::string(200000, 'y'));
    auto big = read_file_bounded(box.path("big"), 200000);
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->exceeds);
    EXPECT_EQ(big->bytes, std::string(200000, 'y'));
}

TEST(BoundedRead, a_missing_file_and_a_folder_are_errors)
{
    test_support::Sandbox box;
    auto missing = read_file_bounded(box.path("absent"), 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    auto folder = read_file_bounded(box.root(), 10);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), std::errc::is_a_directory);
}

} // namespace

} // namespace bounded_read_test
