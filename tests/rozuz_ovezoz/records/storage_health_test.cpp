/*
 * Tests a reporter that keeps the first storage failure it is told of and announces it once, as a
 * log line and as an event. Later failures change nothing, and a missing file does not count as
 * one. The kept path is relative to the data or config folder, or null when it has no such form.
 * Because a kept failure is not replaced, a test that needs a new one builds a new Health.
 */
#include "rozuz_ovezoz/records/storage_health.hpp"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"

namespace storage_health_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
using namespace rozuz_ovezoz::records::storage_health;
using test_support::RecordingSink;

const fs::path DATA = "/home/u/.local/share/com.vantolpe.keldmark";
const fs::path CONFIG = "/home/u/.config/com.vantolpe.keldmark";

// Wraps an errno value in the system category, the form in which a failed system call is usually
// reported.
std::error_code os_error(int code)
{
    return {code, std::system_category()};
}

// The sink is declared first because members are initialized in that order and the health takes it
// in its initializer.
struct Health
{
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    StorageHealth health{DATA, CONFIG, sink};
};

TEST(StorageHealth, the_first_failure_is_kept_logged_and_announced_once)
{
    log::ScopedCapture capture;
    Health h;
    EXPECT_EQ(storage_failure(h.health), std::nullopt);

    report_storage_failure(
        h.health,
        StoreKind::BattleJournal,
        true,
        DATA / "battle-journal" / "Tor1.jsonl",
        os_error(EACCES));
    // Differs from the first report in kind, operation, path and error, so an overwrite of any
    // field would show.
    report_storage_failure(h.health, StoreKind::Settings, false, CONFIG / "settings.json", os_error(EIO));

    const StorageFailure expected{
        .area = StoreKind::BattleJournal,
        .op = StorageOp::Write,
        .path = "battle-journal/Tor1.jsonl",
        .error = os_error(EACCES).message(),
    };
    EXPECT_EQ(storage_failure(h.health), expected);
    EXPECT_EQ(storage_failure(h.health), expected); // fetching does not clear it
    // Members come in byte order here, error before op, because the recording sink's texts() dumps
    // a sorted JSON object.
    EXPECT_EQ(
        h.sink->texts(),
        std::vector<std::string>{
            R"(storage:error {"area":"battle_journal","error":")" + expected.error +
            R"(","op":"write","path":"battle-journal/Tor1.jsonl"})"});
    // The log keeps the full path, while the event and the kept failure carry the relative one.
    EXPECT_EQ(
        capture.records(),
        (std::vector<log::Record>{{
            log::Level::Warn,
            "rozuz_ovezoz::storage_health",
            "storage: telling the player — BattleJournal Write failed on " +
                (DATA / "battle-journal/Tor1.jsonl").string() + ": " + expected.error,
        }}));
}

TEST(StorageHealth, a_missing_file_is_no_failure)
{
    log::ScopedCapture capture;
    Health h;
    report_storage_failure(h.health, StoreKind::Session, false, DATA / "sessions/a/cookies.json", os_error(ENOENT));
    // The same condition as above, now in the generic category and for a write: neither the
    // category nor the operation turns a missing file into a failure.
    report_storage_failure(
        h.health,
        StoreKind::Session,
        true,
        DATA / "sessions/a/cookies.json",
        std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(storage_failure(h.health), std::nullopt);
    EXPECT_TRUE(h.sink->events().empty());
    EXPECT_TRUE(capture.records().empty());
}

TEST(StorageHealth, paths_are_relative_to_either_base_folder_or_null)
{
    struct Case
    {
        fs::path path;
        std::optional<std::string> relative;
    };

    // The byte 0xff never occurs in valid UTF-8, so that path gives null although it lies under
    // DATA. The Cyrillic one is valid and comes through unchanged.
    const Case cases[] = {
        {DATA / "players" / "Tor1", "players/Tor1"},
        {CONFIG / "settings.json", "settings.json"},
        {"/tmp/elsewhere/file.json", std::nullopt},
        // A base name that only shares a prefix is not that base.
        {"/home/u/.local/share/com.vantolpe.keldmark-other/x", std::nullopt},
        {DATA / std::string("bad\xff"
                            "name"),
         std::nullopt},
        {DATA / "Шкуры" / "1.json", "Шкуры/1.json"},
    };
    for (const Case& c : cases)
    {
        Health h;
        report_storage_failure(h.health, StoreKind::CharacterRecords, false, c.path, os_error(EIO));
        auto kept = storage_failure(h.health);
        // A failure is kept even when its path is null; only the path is left out.
        ASSERT_TRUE(kept) << c.path;
        EXPECT_EQ(kept->path, c.relative) << c.path;
        ASSERT_EQ(h.sink->events().size(), 1u);
        // An absent path is sent as an explicit JSON null, so the member is there either way.
        EXPECT_EQ(
            h.sink->events()[0].payload.at("path"),
            c.relative ? nlohmann::json(*c.relative) : nlohmann::json(nullptr));
    }
}

TEST(StorageHealth, the_kept_failure_reads_in_field_order_for_a_command_answer)
{
    const StorageFailure failure{
        .area = StoreKind::LoginThrottle,
        .op = StorageOp::Read,
        .path = std::nullopt,
        .error = "Input/output error"};
    // The ordered JSON type keeps the order in which members are added, so error comes last here,
    // unlike in the sorted event text of the first test.
    EXPECT_EQ(
        nlohmann::ordered_json(failure).dump(),
        R"({"area":"login_throttle","op":"read","path":null,"error":"Input/output error"})");
}

TEST(StorageHealth, names_every_store_kind)
{
    struct Case
    {
        StoreKind kind;
        const char* area;
        const char* name;
    };

    // The area text is what the event carries, and the kind name is what the log line shows.
    const Case cases[] = {
        {StoreKind::ChatHistory, "chat_history", "ChatHistory"},
        {StoreKind::BattleJournal, "battle_journal", "BattleJournal"},
        {StoreKind::MineJournal, "mine_journal", "MineJournal"},
        {StoreKind::BattleLogs, "battle_logs", "BattleLogs"},
        {StoreKind::Session, "session", "Session"},
        {StoreKind::LoginThrottle, "login_throttle", "LoginThrottle"},
        {StoreKind::Settings, "settings", "Settings"},
        {StoreKind::CharacterRecords, "character_records", "CharacterRecords"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(area_text(c.kind), c.area);
        EXPECT_EQ(kind_name(c.kind), c.name);
    }
}

TEST(StorageHealth, concurrent_reports_keep_exactly_one_failure)
{
    log::ScopedCapture capture;
    Health h;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        // `t` is captured by copy because the loop goes on changing it while threads run. The
        // health is captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            report_storage_failure(
                h.health,
                StoreKind::MineJournal,
                true,
                DATA / ("mine-" + std::to_string(t) + ".jsonl"),
                os_error(ENOSPC));
        });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    ASSERT_EQ(h.sink->events().size(), 1u);
    // Which thread wins is open, but the event and the kept failure must come from the same
    // report.
    EXPECT_EQ(h.sink->events()[0].payload.at("path"), storage_failure(h.health)->path.value());
    EXPECT_EQ(capture.sink().records_for("rozuz_ovezoz::storage_health").size(), 1u);
}

} // namespace

} // namespace storage_health_test
