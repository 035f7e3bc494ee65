#pragma once

// The per-character chat histories on disk: the game chat in month files
// ("chat/<key>/YYYY-MM.jsonl"), the global chat in day files
// ("chat-global/<key>/YYYY-MM-DD.jsonl") kept for 30 days, and the one-time
// move of the older single history file ("chat/<key>.jsonl") into month
// files. Every path comes through the character key, so without a usable
// key nothing is read, written, migrated or removed.
//
// Thread: any. Appends, migration and clearing take the process-wide lock
// "chat history" themselves; the readers take none (the history commands
// hold the lock around them).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace rozuz_ovezoz::plugins::chat::history
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::chat";

using ruzad_ived::plugins::chat::message::ChatMessage;

struct HistoryLock
{
    // The history folders brought to owner-only modes in this run.
    std::set<std::filesystem::path> opened;
};

// Guards both histories.
[[nodiscard]] locks::MutexGuard<HistoryLock> lock_chat_history();

[[nodiscard]] std::optional<std::filesystem::path> chat_history_dir(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);
[[nodiscard]] std::optional<std::filesystem::path> legacy_chat_history_path(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);
[[nodiscard]] std::optional<std::filesystem::path> global_chat_history_dir(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

struct MonthKey
{
    std::int32_t year = 0;
    std::uint32_t month = 0;

    auto operator<=>(const MonthKey&) const = default;
};

// The UTC month of a Unix-ms time.
[[nodiscard]] MonthKey month_of(std::uint64_t ts_ms);
// "2024-03.jsonl".
[[nodiscard]] std::string month_file_name(MonthKey key);
[[nodiscard]] std::filesystem::path chat_history_month_path(
    const std::filesystem::path& folder,
    std::int32_t year,
    std::uint32_t month);

// Appends the bytes, creating the file; logs a failure and returns it.
[[nodiscard]] std::expected<void, std::error_code> append_history_file(
    const std::filesystem::path& path,
    std::string_view bytes);

// The store's opening of the character's two history folders, once a run
// each: a folder that exists goes to 0700 and the files and folders an older
// build left inside it readable by others lose those bits (0644 to 0600).
// Links are left alone; a failure is logged and reported. Call with the
// history lock held, passing what it guards.
void open_history_folders(HistoryLock& held, const rozuz_ovezoz::records::journal::RecordPorts& ports);

// Moves the older single file into month files of `folder`, its lines byte
// for byte. Beside an existing month folder, or when the file is not UTF-8,
// nothing moves and the warning says why. Every failure is logged and leaves
// the older file in place. Call with the history lock held.
void migrate_chat_history(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const std::filesystem::path& folder);

// The pipeline's store step: migration, then one append per month of the
// batch, months in order of first occurrence. Failures go to storage health.
void append_chat_batch(const rozuz_ovezoz::records::journal::RecordPorts& ports, const std::vector<ChatMessage>& batch);

// One global chat line into its day file; on the first line of a day, day
// files 30 or more days before the earlier of the message's day and
// `local_day` (days since the epoch) are removed.
void append_global_chat_message(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const ChatMessage& message,
    std::int64_t local_day);

// Removal of the game chat history (month folder and older file). None on
// success or when there was nothing; else "удаление истории чата: <error>".
[[nodiscard]] std::optional<std::string> clear_chat_history(const rozuz_ovezoz::records::journal::RecordPorts& ports);
[[nodiscard]] std::optional<std::string> clear_global_chat_history(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);
[[nodiscard]] std::optional<std::string> clear_chat_history_files(const std::error_code& removal);

// ---- Reading --------------------------------------------------------------

// The month keys of the folder's "<year>-<month>.jsonl" files, newest first,
// each month once ("2025-3" and "2025-03" are one month). A missing folder is
// empty; other failures are logged and reported.
[[nodiscard]] std::vector<MonthKey> list_history_months(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const std::filesystem::path& folder);

// The days since the epoch of the folder's "YYYY-MM-DD.jsonl" files, written
// exactly so, newest first; listing failures as above.
[[nodiscard]] std::vector<std::int64_t> list_history_days(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const std::filesystem::path& folder);
// "2025-03-14.jsonl".
[[nodiscard]] std::string day_file_name(std::int64_t day);

// The file's text (ill-formed UTF-8 replaced); none on failure (logged, reported).
[[nodiscard]] std::optional<std::string> read_history_month(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const std::filesystem::path& path);

} // namespace rozuz_ovezoz::plugins::chat::history
