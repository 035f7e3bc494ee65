/*
 * Keeps the two chat histories as files with one JSON message per line, the file being picked by
 * the message's own UTC time. Appends and clears run under one process-wide lock, whose data also
 * remembers which folders had their modes tightened. An append goes in a fixed order: modes, then
 * migration of the older file (game chat only), then creating the folder, then writing. The
 * listing and reading functions take no lock and turn file names back into month keys or day
 * numbers.
 */
#include "rozuz_ovezoz/plugins/chat/history.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::chat::history
{

namespace
{

namespace fs = std::filesystem;
namespace msg = ruzad_ived::plugins::chat::message;
using rozuz_ovezoz::records::storage_health::StoreKind;

constexpr std::uint64_t DAY_MS = 86'400'000;
// The day of the newest message and the 29 before it.
constexpr std::int64_t GLOBAL_KEEP_DAYS = 29;

std::chrono::year_month_day civil_of_day(std::int64_t day)
{
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
}

// The day of a "YYYY-MM-DD.jsonl" name written exactly as the writer does.
std::optional<std::int64_t> day_of_file_name(std::string_view name)
{
    // 16 is the ten characters of the date plus the six of ".jsonl"; testing the size first also
    // keeps the fixed offsets below inside the name.
    if (!name.ends_with(".jsonl") || name.size() != 16)
    {
        return std::nullopt;
    }
    const auto year = ruzad_ived::page::text::parse_decimal(name.substr(0, 4), 9999);
    const auto month = ruzad_ived::page::text::parse_decimal(name.substr(5, 2), 12);
    const auto day = ruzad_ived::page::text::parse_decimal(name.substr(8, 2), 31);
    if (!year || !month || !day || name[4] != '-' || name[7] != '-')
    {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{
        std::chrono::year{static_cast<int>(*year)},
        std::chrono::month{static_cast<unsigned>(*month)},
        std::chrono::day{static_cast<unsigned>(*day)}};
    // Numbers in range can still be no date: "2025-02-30" passes the parsing and stops here.
    if (!date.ok())
    {
        return std::nullopt;
    }
    const std::int64_t number = std::chrono::sys_days{date}.time_since_epoch().count();
    // Callers rebuild the path from the number alone, so only a name that day_file_name would
    // write itself may pass.
    if (day_file_name(number) != name)
    {
        return std::nullopt;
    }
    return number;
}

std::optional<std::int64_t> parse_signed(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The limits are those of a signed 32-bit number, whose negative side reaches one further, so
    // the cast to int32 in month_of_file_name loses nothing.
    const auto value = ruzad_ived::page::text::parse_decimal(text, negative ? 2147483648ULL : 2147483647ULL);
    if (!value)
    {
        return std::nullopt;
    }
    return negative ? -static_cast<std::int64_t>(*value) : static_cast<std::int64_t>(*value);
}

std::optional<MonthKey> month_of_file_name(std::string_view name)
{
    if (name.size() < 6 || !name.ends_with(".jsonl"))
    {
        return std::nullopt;
    }
    const std::string_view stem = name.substr(0, name.size() - 6);
    // Searched from the right so that a year's own minus sign stays with the year: "-5-03" gives
    // year -5 and month 3. The month is not held to 1..12 here; list_archive_files drops the
    // others.
    const auto dash = stem.rfind('-');
    if (dash == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto year = parse_signed(stem.substr(0, dash));
    const auto month = ruzad_ived::page::text::parse_decimal(stem.substr(dash + 1), 4294967295ULL);
    if (!year || !month)
    {
        return std::nullopt;
    }
    return MonthKey{static_cast<std::int32_t>(*year), static_cast<std::uint32_t>(*month)};
}

struct Bucket
{
    MonthKey key;
    std::string bytes;
};

// Finds the month's bucket or adds one at the end, which keeps the buckets in order of first
// occurrence. The reference lasts only until the next call, since adding a bucket may move the
// vector's storage.
Bucket& bucket_for(std::vector<Bucket>& buckets, MonthKey key)
{
    for (auto& bucket : buckets)
    {
        if (bucket.key == key)
        {
            return bucket;
        }
    }
    return buckets.emplace_back(Bucket{key, {}});
}

// The older file's lines by month; a line that does not read joins the month
// of the line before it (1970-01 before the first readable one).
std::vector<Bucket> bucket_legacy_lines(std::string_view text)
{
    std::vector<Bucket> buckets;
    MonthKey previous{1970, 1};
    for (const auto line : ruzad_ived::page::text::split(text, '\n'))
    {
        std::string_view cut = line;
        if (cut.ends_with('\r'))
        {
            cut.remove_suffix(1);
        }
        if (ruzad_ived::page::text::is_blank(cut))
        {
            continue;
        }
        // Parsed only for its time; the stored text is the line itself. Given an unreadable line,
        // one from March 2024 and another unreadable one, the first goes to 1970-01 and the other
        // two to 2024-03.
        if (const auto message = msg::parse_chat_message(cut))
        {
            previous = month_of(message->ts);
        }
        auto& bucket = bucket_for(buckets, previous);
        bucket.bytes += cut;
        // Written even when the older file's last line had no line feed, so a later append starts
        // on a line of its own.
        bucket.bytes += '\n';
    }
    return buckets;
}

void report(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    bool is_write,
    const fs::path& path,
    const std::error_code& error)
{
    if (ports.health)
    {
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *ports.health,
            StoreKind::ChatHistory,
            is_write,
            path,
            error);
    }
}

fs::path with_extension(fs::path path, std::string_view extension)
{
    path.replace_extension(extension);
    return path;
}

locks::Mutex<HistoryLock>& history_slot()
{
    // One lock for the whole process, shared by all characters and both histories, created on
    // first use.
    static locks::Mutex<HistoryLock> slot;
    return slot;
}

// What `read_name` makes of the folder's entry names, newest (greatest) first.
template <class ReadName>
auto list_named_files(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const fs::path& folder,
    ReadName read_name)
{
    std::vector<typename std::invoke_result_t<ReadName, std::string_view>::value_type> out;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
    {
        if (error != std::errc::no_such_file_or_directory)
        {
            common::log::warn(LOG_TARGET, "chat: listing history {} failed: {}", folder.string(), error.message());
            rozuz_ovezoz::records::storage_health::report_storage_failure(
                health,
                StoreKind::ChatHistory,
                false,
                folder,
                error);
        }
        return out;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error))
    {
        if (error)
        {
            break;
        }
        const std::string name = it->path().filename().string();
        if (common::utf8::sanitize(name) != name)
        {
            continue;
        }
        if (const auto key = read_name(name))
        {
            out.push_back(*key);
        }
    }
    // Callers build on newest first: list_history_months removes neighbouring duplicates, and the
    // queries walk the list backwards to go forward in time.
    std::sort(out.begin(), out.end(), std::greater<>{});
    return out;
}

std::optional<std::string> remove_checked(const fs::path& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    return clear_chat_history_files(error);
}

} // namespace

std::string day_file_name(std::int64_t day)
{
    const auto date = civil_of_day(day);
    return fmt::format(
        "{:04}-{:02}-{:02}.jsonl",
        static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()));
}

locks::MutexGuard<HistoryLock> lock_chat_history()
{
    return locks::lock_named(history_slot(), "chat history");
}

std::optional<fs::path> chat_history_dir(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    return rozuz_ovezoz::records::journal::record_path(ports, "chat", "");
}

std::optional<fs::path> legacy_chat_history_path(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    return rozuz_ovezoz::records::journal::record_path(ports, "chat", ".jsonl");
}

std::optional<fs::path> global_chat_history_dir(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    return rozuz_ovezoz::records::journal::record_path(ports, "chat-global", "");
}

MonthKey month_of(std::uint64_t ts_ms)
{
    // The division drops the time of day: 1710460800000 ms is day 19797, 15 March 2024, and gives
    // {2024, 3}.
    const auto date = civil_of_day(static_cast<std::int64_t>(ts_ms / DAY_MS));
    return MonthKey{static_cast<int>(date.year()), static_cast<unsigned>(date.month())};
}

std::string month_file_name(MonthKey key)
{
    return fmt::format("{:04}-{:02}.jsonl", key.year, key.month);
}

fs::path chat_history_month_path(const fs::path& folder, std::int32_t year, std::uint32_t month)
{
    return folder / month_file_name(MonthKey{year, month});
}

std::expected<void, std::error_code> append_history_file(const fs::path& path, std::string_view bytes)
{
    auto appended = rozuz_ovezoz::records::journal::append_line(path, bytes);
    if (!appended)
    {
        // The flag only chooses the wording of the warning. The caller gets the bare error and is
        // the one to report it to storage health with the path.
        const auto& [opening, error] = appended.error();
        if (opening)
        {
            common::log::warn(LOG_TARGET, "chat: open history log failed: {}", error.message());
        }
        else
        {
            common::log::warn(LOG_TARGET, "chat: append history failed: {}", error.message());
        }
        return std::unexpected(error);
    }
    return {};
}

namespace
{

// The history folder, private to its owner as the rest of the home; one an
// older build made open to others is closed.
std::error_code make_history_folder(const fs::path& folder)
{
    if (const std::error_code error = common::folders::create_private_folders(folder))
    {
        return error;
    }
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    return error;
}

constexpr fs::perms OTHERS_BITS = fs::perms::group_all | fs::perms::others_all;

// Closes the folder and what lies directly in it to everyone but the owner;
// a missing folder is nothing to do.
std::error_code close_history_folder(const fs::path& folder)
{
    std::error_code error;
    // Asked without following links: a folder that is itself a link does not count as a directory
    // and is left as it is, with no error.
    const auto status = fs::symlink_status(folder, error);
    if (error || !fs::is_directory(status))
    {
        return error == std::errc::no_such_file_or_directory ? std::error_code{} : error;
    }
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error)
    {
        return error;
    }
    // One entry that fails does not stop the others; the first failure is kept for the caller.
    std::error_code first;
    for (const auto& entry : fs::directory_iterator(folder, error))
    {
        std::error_code step;
        const auto entry_status = entry.symlink_status(step);
        // A link is skipped because changing its mode could reach the file it points to, and an
        // entry without bits for others needs no call.
        if (!step && !fs::is_symlink(entry_status) && (entry_status.permissions() & OTHERS_BITS) != fs::perms::none)
        {
            fs::permissions(entry.path(), OTHERS_BITS, fs::perm_options::remove | fs::perm_options::nofollow, step);
        }
        if (step && !first)
        {
            first = step;
        }
    }
    return error ? error : first;
}

} // namespace

void open_history_folders(HistoryLock& held, const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    for (const auto& folder : {chat_history_dir(ports), global_chat_history_dir(ports)})
    {
        if (!folder || held.opened.contains(*folder))
        {
            continue;
        }
        // Noted before the attempt, so a folder whose modes cannot be changed is warned about once
        // and not on every append.
        held.opened.insert(*folder);
        if (const std::error_code error = close_history_folder(*folder))
        {
            common::log::warn(LOG_TARGET, "chat: history modes failed: {}", error.message());
            report(ports, true, *folder, error);
        }
    }
}

// Builds the month files in a side folder, renames that into place and only then deletes the older
// file, so until the rename succeeds the older file is still the full history. Once the older file
// is gone the call returns at the first checks, which is why it can run before each batch.
void migrate_chat_history(const rozuz_ovezoz::records::journal::RecordPorts& ports, const fs::path& folder)
{
    const auto legacy = legacy_chat_history_path(ports);
    if (!legacy)
    {
        return;
    }
    std::error_code error;
    const auto status = fs::status(*legacy, error);
    if (error || !fs::exists(status) || fs::is_directory(status))
    {
        return;
    }
    // Which of the two holds the truth is the player's call: both stay.
    std::error_code folder_error;
    if (fs::exists(fs::status(folder, folder_error)) && !folder_error)
    {
        common::log::warn(
            LOG_TARGET,
            "chat: both {} and {} exist — skipping history migration",
            legacy->string(),
            folder.string());
        return;
    }
    // Copied byte for byte: a file that is not UTF-8 stays as it is.
    auto text = rozuz_ovezoz::records::journal::read_journal_bytes(*legacy);
    if (text && !common::utf8::is_valid(*text))
    {
        text = std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
    }
    if (!text)
    {
        common::log::warn(LOG_TARGET, "chat: read legacy history for migration failed: {}", text.error().message());
        return;
    }
    // A sibling of the month folder, so the final rename stays within one parent and makes the
    // months appear all at once.
    const fs::path staging = with_extension(folder, "migrating");
    std::error_code ignored;
    // What an interrupted run left here must go first, or its month files could end up among the
    // new ones.
    fs::remove_all(staging, ignored);
    auto give_up = [&](std::string_view what, const std::string& why) {
        common::log::warn(LOG_TARGET, "chat: history migration {} failed: {}", what, why);
        fs::remove_all(staging, ignored);
    };
    if (error = make_history_folder(staging); error)
    {
        common::log::warn(LOG_TARGET, "chat: history migration mkdir failed: {}", error.message());
        return;
    }
    const auto buckets = bucket_legacy_lines(*text);
    for (const auto& bucket : buckets)
    {
        const auto written =
            common::atomic_file::write_file_atomic(staging / month_file_name(bucket.key), bucket.bytes);
        if (!written)
        {
            give_up("write", written.error().text());
            return;
        }
    }
    // The folder was found absent above, and the history lock keeps the appends from creating it
    // in between.
    fs::rename(staging, folder, error);
    if (error)
    {
        give_up("rename", error.message());
        return;
    }
    // Last, because from here on the month files are the only copy. If the removal fails, both
    // forms exist and later calls stop at the check above.
    fs::remove(*legacy, error);
    if (error)
    {
        common::log::warn(LOG_TARGET, "chat: legacy history removal failed: {}", error.message());
        return;
    }
    common::log::info(LOG_TARGET, "chat: migrated history into {} month files at {}", buckets.size(), folder.string());
}

void append_chat_batch(const rozuz_ovezoz::records::journal::RecordPorts& ports, const std::vector<ChatMessage>& batch)
{
    const auto folder = chat_history_dir(ports);
    // An empty batch returns before the lock, so it neither creates the folder nor starts a
    // migration.
    if (!folder || batch.empty())
    {
        return;
    }
    const auto guard = lock_chat_history();
    open_history_folders(*guard, ports);
    // Must come before make_history_folder: once the month folder exists the migration declines to
    // run, and the older lines would stay outside it.
    migrate_chat_history(ports, *folder);
    const std::error_code error = make_history_folder(*folder);
    if (error)
    {
        common::log::warn(LOG_TARGET, "chat: history mkdir failed: {}", error.message());
        report(ports, true, *folder, error);
        return;
    }
    std::vector<Bucket> groups;
    for (const auto& message : batch)
    {
        auto& group = bucket_for(groups, month_of(message.ts));
        ChatMessage kept = message;
        msg::bound_line_text(kept);
        group.bytes += msg::chat_message_to_json(kept);
        group.bytes += '\n';
    }
    // A batch from 23:59 UTC on 31 March to 00:01 on 1 April makes two appends; when one fails it
    // is reported and the other still runs.
    for (const auto& group : groups)
    {
        const auto path = chat_history_month_path(*folder, group.key.year, group.key.month);
        if (const auto appended = append_history_file(path, group.bytes); !appended)
        {
            report(ports, true, path, appended.error());
        }
    }
}

void append_global_chat_message(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const ChatMessage& message,
    std::int64_t local_day)
{
    const auto folder = global_chat_history_dir(ports);
    if (!folder)
    {
        return;
    }
    ChatMessage kept = message;
    msg::bound_line_text(kept);
    // Made ready before the lock is taken, so other history work does not wait for the
    // serialising.
    const std::string line = msg::chat_message_to_json(kept) + "\n";
    const auto guard = lock_chat_history();
    open_history_folders(*guard, ports);
    std::error_code error = make_history_folder(*folder);
    if (error)
    {
        common::log::warn(LOG_TARGET, "chat: global history mkdir failed: {}", error.message());
        report(ports, true, *folder, error);
        return;
    }
    // The file follows the message's own UTC time; local_day serves only the pruning below.
    const auto day = static_cast<std::int64_t>(message.ts / DAY_MS);
    const fs::path path = *folder / day_file_name(day);
    // Asked before the append, which creates the file. Its absence marks the first line of a day
    // and is what starts the pruning.
    const bool existed = fs::exists(path, error);
    if (const auto appended = append_history_file(path, line); !appended)
    {
        report(ports, true, path, appended.error());
    }
    if (existed)
    {
        return;
    }
    // A message stamped in the future must not sweep away the recent days.
    const std::int64_t newest = std::min(day, local_day);
    // Collected first and removed afterwards, so the folder does not change while it is being
    // listed.
    std::vector<std::int64_t> days;
    for (const auto& entry : fs::directory_iterator(*folder, error))
    {
        if (const auto found = day_of_file_name(entry.path().filename().string()))
        {
            days.push_back(*found);
        }
    }
    std::sort(days.begin(), days.end());
    for (const auto old : days)
    {
        // With newest at 20000 the limit is 19971: day 19970 goes, 19971 to 20000 stay, thirty
        // days in all. The days are in ascending order, so the first one kept ends the loop.
        if (old >= newest - GLOBAL_KEEP_DAYS)
        {
            break;
        }
        std::error_code removal;
        fs::remove(*folder / day_file_name(old), removal);
        if (removal)
        {
            common::log::warn(
                LOG_TARGET,
                "chat: prune global history {} failed: {}",
                day_file_name(old).substr(0, 10),
                removal.message());
        }
    }
}

// Removes nothing itself: it turns the outcome of a removal into the text for the caller, and a
// missing file or folder counts as success.
std::optional<std::string> clear_chat_history_files(const std::error_code& removal)
{
    if (!removal || removal == std::errc::no_such_file_or_directory)
    {
        return std::nullopt;
    }
    return fmt::format("удаление истории чата: {}", removal.message());
}

std::optional<std::string> clear_chat_history(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    const auto folder = chat_history_dir(ports);
    if (!folder)
    {
        return std::nullopt;
    }
    const auto guard = lock_chat_history();
    // The folder's entry in the lock's opened set stays; a folder created again gets its
    // owner-only mode from make_history_folder.
    if (auto failed = remove_checked(*folder))
    {
        return failed;
    }
    // The older file has to go as well, or the next migration would bring the cleared lines back.
    // It is reached only when the month folder was removed without error.
    if (const auto legacy = legacy_chat_history_path(ports))
    {
        std::error_code error;
        fs::remove(*legacy, error);
        if (auto failed = clear_chat_history_files(error))
        {
            return failed;
        }
    }
    common::log::trace(LOG_TARGET, "chat: cleared history {}", folder->string());
    return std::nullopt;
}

std::optional<std::string> clear_global_chat_history(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    const auto folder = global_chat_history_dir(ports);
    if (!folder)
    {
        return std::nullopt;
    }
    const auto guard = lock_chat_history();
    if (auto failed = remove_checked(*folder))
    {
        return failed;
    }
    common::log::trace(LOG_TARGET, "chat: cleared global history {}", folder->string());
    return std::nullopt;
}

std::vector<MonthKey> list_history_months(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const fs::path& folder)
{
    auto out = list_named_files(health, folder, month_of_file_name);
    // unique only drops equal neighbours, and the sorted listing puts the two spellings of a month
    // side by side.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::int64_t> list_history_days(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const fs::path& folder)
{
    return list_named_files(health, folder, day_of_file_name);
}

std::optional<std::string> read_history_month(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const fs::path& path)
{
    std::error_code error;
    // Despite the name, day files are read through here too. A missing file is logged and reported
    // like any other failed read.
    if (!fs::exists(path, error))
    {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    else if (auto text = rozuz_ovezoz::records::journal::read_journal_text(path))
    {
        return std::move(*text);
    }
    else
    {
        error = text.error();
    }
    common::log::debug(LOG_TARGET, "chat: reading history {} failed: {}", path.string(), error.message());
    rozuz_ovezoz::records::storage_health::report_storage_failure(health, StoreKind::ChatHistory, false, path, error);
    return std::nullopt;
}

} // namespace rozuz_ovezoz::plugins::chat::history
