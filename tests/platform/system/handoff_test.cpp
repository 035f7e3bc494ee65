/*
 * Plays both ends of the socket that lets a second copy of the program hand over to the first,
 * within one process. socket_path prepares the folder and names the socket, listen answers on it
 * with a callback, and hand_off or exchange connects as a second copy would. A listener owns its
 * socket file for as long as it lives, so the tests hold on to it while they connect.
 */
#include "platform/system/handoff.hpp"

#include <atomic>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace handoff_test
{

namespace
{

namespace handoff = platform::system::handoff;
namespace fs = std::filesystem;

TEST(Handoff, the_socket_folder_is_private_to_the_user)
{
    test_support::Sandbox sandbox;
    auto path = handoff::socket_path(sandbox.root(), "com.vantolpe.keldmark", "com.vantolpe.keldmark.c01");
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, sandbox.path("com.vantolpe.keldmark/com.vantolpe.keldmark.c01.sock"));

    struct stat info
    {};

    ASSERT_EQ(::stat(sandbox.path("com.vantolpe.keldmark").c_str(), &info), 0);
    // The mask keeps the nine permission bits; 0700 leaves group and others with nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The mode becomes 0750. socket_path has to report the widened folder as an error, not tighten
    // it quietly and go on.
    fs::permissions(
        sandbox.path("com.vantolpe.keldmark"),
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_FALSE(handoff::socket_path(sandbox.root(), "com.vantolpe.keldmark", "x").has_value())
        << "a folder others may enter is refused";
    sandbox.write("plain", "a file");
    // A plain file stands where the folder should be, which is an error too.
    EXPECT_FALSE(handoff::socket_path(sandbox.root(), "plain", "x").has_value());
}

TEST(Handoff, a_second_copy_hands_off_with_show_and_nothing_else_is_taken)
{
    test_support::Sandbox sandbox;
    auto path = handoff::socket_path(sandbox.root(), "k", "app");
    ASSERT_TRUE(path.has_value());
    EXPECT_FALSE(handoff::hand_off(*path)) << "nobody listens yet";
    // Declared before the listener so that it outlives it, since the callback holds a reference.
    // It is atomic because the callback may run on another thread, which is also why the count is
    // waited for below.
    std::atomic<int> shown{0};
    auto listener = handoff::listen(*path, [&] { ++shown; });
    ASSERT_TRUE(listener.has_value()) << listener.error();
    EXPECT_TRUE(handoff::hand_off(*path));
    EXPECT_TRUE(test_support::wait_for([&] { return shown.load() == 1; }));

    common::log::ScopedCapture capture;
    // Each text is close to the accepted word but not equal to it: another word, a word too many,
    // upper case, an empty line.
    for (const char* message : {"quit\n", "show now\n", "SHOW\n", "\n"})
    {
        EXPECT_EQ(handoff::exchange(*path, message), "refused") << message;
    }
    EXPECT_EQ(shown.load(), 1);
    // One record for each of the four refused messages.
    EXPECT_EQ(capture.sink().records_for("keldmark_lib::launch").size(), 4u);

    auto rival = handoff::listen(*path, [] {});
    EXPECT_FALSE(rival.has_value()) << "a live copy's socket is not taken over";
    // Ending the listener also removes the socket file.
    listener->reset();
    EXPECT_FALSE(fs::exists(*path));
}

TEST(Handoff, a_socket_left_by_an_ended_copy_is_replaced)
{
    test_support::Sandbox sandbox;
    auto path = handoff::socket_path(sandbox.root(), "k", "app");
    ASSERT_TRUE(path.has_value());
    // An ended copy leaves its socket file behind: bound, never unlinked.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path->c_str());
    // bind alone creates the file. Nothing ever listens on it, so a later connect finds a file
    // with nobody behind it.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(*path));
    std::atomic<int> shown{0};
    auto listener = handoff::listen(*path, [&] { ++shown; });
    ASSERT_TRUE(listener.has_value()) << listener.error();
    EXPECT_TRUE(handoff::hand_off(*path));
    EXPECT_TRUE(test_support::wait_for([&] { return shown.load() == 1; }));
}

} // namespace

} // namespace handoff_test
