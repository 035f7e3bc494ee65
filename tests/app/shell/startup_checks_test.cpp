#include "app/shell/startup_checks.hpp"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace startup_checks_test
{

namespace
{

namespace checks = keldmark_lib::shell::startup_checks;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StartupChecks, runtime_versions_read_as_major_and_minor)
{
    struct Case
    {
        const char* text;
        std::optional<checks::RuntimeVersion> expected;
    };

    const Case cases[] = {
        {"2.50.6", checks::RuntimeVersion{2, 50}},
        {"2.40", checks::RuntimeVersion{2, 40}},
        {"3", checks::RuntimeVersion{3, 0}},
        {" +2 . 44 .1", checks::RuntimeVersion{2, 44}},
        {"-2.50", std::nullopt},
        {"v2.50", std::nullopt},
        {"2.x", std::nullopt},
        {"", std::nullopt},
        {"4294967296.1", std::nullopt},
        {"++2.1", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(checks::parse_runtime_version(c.text), c.expected) << c.text;
    }
}

TEST(StartupChecks, a_runtime_older_than_the_minimum_blocks_the_start)
{
    struct Case
    {
        const char* version;
        checks::VersionVerdict verdict;
    };

    const Case cases[] = {
        {"2.38.6", checks::VersionVerdict::TooOld},
        {"1.99", checks::VersionVerdict::TooOld},
        {"2.40.0", checks::VersionVerdict::Passes},
        {"2.50.6", checks::VersionVerdict::Passes},
        {"3", checks::VersionVerdict::Passes},
        {"beta.2", checks::VersionVerdict::Unparseable},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(checks::check_runtime_version(c.version), c.verdict) << c.version;
    }
}

TEST(StartupChecks, the_check_logs_the_version_and_its_verdict)
{
    common::log::ScopedCapture capture;
    (void)checks::check_runtime_version("2.38.6");
    (void)checks::check_runtime_version("-1");
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO keldmark_lib: webview runtime: 2.38.6",
            "ERROR keldmark_lib: fatal: WebKitGTK 2.38.6 is older than the minimum 2.40 \u2014 the game frame cannot "
            "render; blocking startup",
            "INFO keldmark_lib: webview runtime: -1",
            "WARN keldmark_lib: webview runtime: unparseable version -1",
        }));
    const auto box = checks::webview_too_old_text("2.38.6");
    EXPECT_EQ(box.title, "Keldmark \u2014 WebKitGTK устарел");
    EXPECT_TRUE(box.text.starts_with(
        "Keldmark не может работать: установленная версия WebKitGTK — 2.38.6, а требуется 2.40 или новее.\n\n"))
        << box.text;
}

TEST(StartupChecks, the_log_sweep_removes_only_old_log_files)
{
    test_support::Sandbox sandbox;
    const auto now = fs::file_time_type::clock::now();
    const auto day = std::chrono::duration_cast<fs::file_time_type::duration>(24h);

    struct Entry
    {
        const char* name;
        fs::file_time_type::duration age;
        bool removed;
    };

    const Entry entries[] = {
        {"keldmark_2.log", 31 * day, true},
        {"keldmark-Bob.log", 30 * day, false},
        {"keldmark-Eve.log.old", 40 * day, true},
        {"other.log", 90 * day, false},
        {"keldmark.txt", 90 * day, false},
        {"keldmark.log", -day, false},
        {"keldmark-new.log", day, false},
    };
    for (const auto& e : entries)
    {
        sandbox.write(std::string("logs/") + e.name, "x");
        fs::last_write_time(sandbox.path(std::string("logs/") + e.name), now - e.age);
    }
    fs::create_directories(sandbox.path("logs/keldmark-folder.log"));
    fs::last_write_time(sandbox.path("logs/keldmark-folder.log"), now - 90 * day);

    common::log::ScopedCapture capture;
    EXPECT_EQ(checks::sweep_old_logs(sandbox.path("logs"), now), 2u);
    for (const auto& e : entries)
    {
        EXPECT_EQ(!fs::exists(sandbox.path(std::string("logs/") + e.name)), e.removed) << e.name;
    }
    EXPECT_TRUE(fs::exists(sandbox.path("logs/keldmark-folder.log")));
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO keldmark_lib: logs: swept 2 file(s) older than 30d from " + sandbox.path("logs").string()}));

    capture.sink().clear();
    EXPECT_EQ(checks::sweep_old_logs(sandbox.path("logs"), now), 0u);
    EXPECT_EQ(checks::sweep_old_logs(sandbox.path("absent"), now), 0u);
    EXPECT_TRUE(capture.lines().empty());
}

} // namespace

} // namespace startup_checks_test
