// The opener's calls: only addresses of its scope reach the desktop, and a
// folder is shown only for a file that exists.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/commands/opener.hpp"
#include "support/sandbox.hpp"

namespace opener_commands_test
{

namespace
{

namespace managed = keldmark_lib::commands::managed;
using keldmark_lib::commands::dispatcher::Dispatcher;

// Records what the opener commands hand to the desktop instead of opening anything. The callbacks
// made by dispatcher() capture this object's address, so it must stay in place and outlive the
// dispatcher; the tests declare it first for that reason.
struct Opened
{
    std::vector<std::string> uris;
    std::vector<std::filesystem::path> folders;

    std::unique_ptr<Dispatcher> dispatcher()
    {
        managed::AppHandle app;
        app.open_uri = [this](const std::string& uri) -> std::expected<void, std::string> {
            uris.push_back(uri);
            return {};
        };
        app.open_folder = [this](const std::filesystem::path& folder) -> std::expected<void, std::string> {
            folders.push_back(folder);
            return {};
        };
        // The opener commands are given only the app handle, with neither engine nor vault.
        return std::make_unique<Dispatcher>(
            managed::ManagedState{.engine = nullptr, .vault = nullptr, .app = std::move(app)});
    }
};

TEST(OpenerCommands, opens_only_the_addresses_of_its_scope)
{
    struct Case
    {
        std::string url;
        bool opens;
    };

    // The web, mail and phone schemes pass and the others are refused. The last address has an
    // allowed scheme but is 20 + 9000 = 9020 characters long, so it is refused for its length.
    const Case cases[] = {
        {"https://example.org/forum?id=1", true},
        {"http://example.org/", true},
        {"mailto:someone@example.org", true},
        {"tel:+70000000000", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"vivovir://localhost/__app/", false},
        {"ftp://example.org/", false},
        {"https://example.org/" + std::string(9000, 'a'), false},
    };
    for (const auto& c : cases)
    {
        // A new recorder for each case, so the list holds only what this address caused.
        Opened opened;
        auto d = opened.dispatcher();
        const auto answer = dispatch_fixture::call(*d, "plugin:opener|open_url", {{"url", c.url}});
        if (c.opens)
        {
            EXPECT_EQ(answer, "ok: null") << c.url;
            // The address must reach the desktop unchanged and exactly once.
            EXPECT_EQ(opened.uris, std::vector<std::string>{c.url});
        }
        else
        {
            // Only the start of the message is compared, and the address is cut to 40 characters
            // to keep a failure on the long one readable.
            EXPECT_TRUE(answer.starts_with("error: Not allowed to open url ")) << c.url.substr(0, 40) << ": " << answer;
            EXPECT_TRUE(opened.uris.empty()) << c.url.substr(0, 40);
        }
    }
}

TEST(OpenerCommands, reveals_the_folder_of_an_existing_file_only)
{
    test_support::Sandbox box;
    box.write("logs/keldmark.log", "line");
    Opened opened;
    auto d = opened.dispatcher();
    EXPECT_EQ(
        dispatch_fixture::call(
            *d,
            "plugin:opener|reveal_item_in_dir",
            {{"path", box.path("logs/keldmark.log").string()}}),
        "ok: null");
    // The desktop is given the parent folder, not the path of the file itself.
    EXPECT_EQ(opened.folders, std::vector<std::filesystem::path>{box.path("logs")});
    EXPECT_EQ(
        dispatch_fixture::call(*d, "plugin:opener|reveal_item_in_dir", {{"path", "relative/file"}}),
        "error: Failed to reveal relative/file: no such file");
    // Still one folder from the first call, so the refused path never reached the desktop.
    EXPECT_EQ(opened.folders.size(), 1u);
}

} // namespace

} // namespace opener_commands_test
