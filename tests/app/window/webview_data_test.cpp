/*
 * Checks how web view profile folders are named, held and swept. A folder's name is built from the
 * accessibility setting and the version, and the name alone tells which folders are candidates for
 * removal. The sweep then spares the current folder and those a running copy holds, and returns
 * how many it removed. A hold lasts as long as the value that hold_folder returned.
 */
#include "app/window/webview_data.hpp"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace webview_data_test
{

namespace
{

namespace data = keldmark_lib::window::webview_data;
namespace fs = std::filesystem;

TEST(WebviewData, the_folder_name_carries_the_mode_and_the_version)
{
    struct Case
    {
        std::optional<std::string_view> accessibility;
        std::optional<std::string_view> version;
        const char* expected;
    };

    // Only the exact text "1" drops the "noax" part; "1 " and "true" do not. A space, slash or
    // underscore in the version becomes a dash, so "2.5/0_x" ends up as "2.5-0-x". With no
    // version, or an empty one, the dash before it is left out too.
    const Case cases[] = {
        {std::nullopt, "2.50.6", "webview-noax-2.50.6"},
        {"1", "2.50.6", "webview-2.50.6"},
        {"1 ", "2.50.6", "webview-noax-2.50.6"},
        {"true", "2.50.6", "webview-noax-2.50.6"},
        {"", "2.50.6", "webview-noax-2.50.6"},
        {"1", "2.50.6 beta", "webview-2.50.6-beta"},
        {"1", "2.5/0_x", "webview-2.5-0-x"},
        {std::nullopt, std::nullopt, "webview-noax"},
        {"1", "", "webview"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(data::webview_folder_name(c.accessibility, c.version), c.expected) << c.expected;
    }
}

TEST(WebviewData, old_profiles_are_told_by_their_names)
{
    // Stale names here are the bare prefixes, prefixes followed by a version that starts with a
    // digit, either of these with a trash suffix, and EBWebView.
    for (const char* stale :
         {"EBWebView",
          "webview-119.0.1.2",
          "webview-noax-118.0",
          "webview-noax-118.0.trash-5",
          "webview",
          "webview-noax",
          "webview-2.38.trash-9"})
    {
        EXPECT_TRUE(data::is_stale_name(stale)) << stale;
    }
    // These share only part of the pattern: a word or nothing where the version would be, or a
    // trash suffix on a name that is no profile's.
    for (const char* kept : {"webview-old", "webview-noax-beta", "webviewdata", "asset-cache", "webview-", "x.trash-1"})
    {
        EXPECT_FALSE(data::is_stale_name(kept)) << kept;
    }
}

TEST(WebviewData, the_sweep_removes_old_profiles_and_keeps_the_rest)
{
    test_support::Sandbox sandbox;
    for (const char* folder :
         {"EBWebView",
          "webview-119.0.1.2",
          "webview-noax-118.0",
          "webview-noax-118.0.trash-5",
          "webview-noax-2.50.6.trash-77",
          "webview-old",
          "webview-noax-beta",
          "webviewdata",
          "webview-noax-2.50.6"})
    {
        // The file inside makes each folder non-empty, so removing it has to be recursive.
        sandbox.write(std::string(folder) + "/profile.db", "x");
    }
    // A plain file and a symlink, both under names that count as stale. Only real folders may go,
    // and the link must not lead the sweep into webview-old.
    sandbox.write("webview-1.0", "a file");
    fs::create_directory_symlink(sandbox.path("webview-old"), sandbox.path("webview-2.0"));
    common::log::ScopedCapture capture;
    // The five are EBWebView, the two old versions and the two trash folders. Trash of the current
    // version goes although the current folder itself stays.
    EXPECT_EQ(data::sweep_webview_data(sandbox.root(), "webview-noax-2.50.6"), 5u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(sandbox.root()))
    {
        left.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order.
    std::ranges::sort(left);
    EXPECT_EQ(
        left,
        (std::vector<std::string>{
            "webview-1.0",
            "webview-2.0",
            "webview-noax-2.50.6",
            "webview-noax-beta",
            "webview-old",
            "webviewdata"}));
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO keldmark_lib::window::webview_data: webview data: removed 5 folder(s) no copy runs in"}));
}

TEST(WebviewData, a_profile_another_copy_holds_is_kept_and_not_counted)
{
    test_support::Sandbox sandbox;
    auto held = data::hold_folder(sandbox.path("webview-noax-2.40.1"));
    ASSERT_TRUE(held.has_value()) << held.error();
    auto second = data::hold_folder(sandbox.path("webview-noax-2.40.1"));
    ASSERT_TRUE(second.has_value()) << "copies of one version share the profile: " << second.error();
    common::log::ScopedCapture capture;
    EXPECT_EQ(data::sweep_webview_data(sandbox.root(), "webview-noax-2.50.6"), 0u);
    EXPECT_TRUE(fs::exists(sandbox.path("webview-noax-2.40.1")));
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "DEBUG keldmark_lib::window::webview_data: webview data: webview-noax-2.40.1 is in use, kept "
            "(locked by a running copy)"}));
    // Assigning an error destroys the hold inside the expected. With both holds gone, the same
    // sweep that returned 0 now removes the folder and counts it.
    held = std::unexpected(std::string("released"));
    second = std::unexpected(std::string("released"));
    EXPECT_EQ(data::sweep_webview_data(sandbox.root(), "webview-noax-2.50.6"), 1u);
}

TEST(WebviewData, an_unlistable_folder_is_a_quiet_no_op)
{
    common::log::ScopedCapture capture;
    // A folder that cannot be listed counts as nothing to sweep and logs nothing, unlike a held
    // profile, which leaves a debug line.
    EXPECT_EQ(data::sweep_webview_data("/nonexistent/keldmark/data", "webview"), 0u);
    EXPECT_TRUE(capture.lines().empty());
}

} // namespace

} // namespace webview_data_test
