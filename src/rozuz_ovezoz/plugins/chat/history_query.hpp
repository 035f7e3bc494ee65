#pragma once

// The read side of the two chat archives of the current character: pages
// forwards and backwards through both with a cursor, the search filter, the
// lines around an anchor line and the newest lines of every channel. The
// queries never write and never fail: a missing key, folder or file reads as
// empty, an unreadable file or folder is logged, reported to storage health
// and read as empty, and a line that does not read is passed over but keeps
// its index. Positions name files only by their stems; no path is built from
// what a caller hands in.
//
// Thread: any. `history_page_newer` and `history_page_older` expect the
// caller to hold `lock_chat_history` and to have run the migration;
// `history_around` and `recent_history_per_channel` take the lock and
// migrate themselves.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/chat/history_records.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"

namespace rozuz_ovezoz::plugins::chat::history_query
{

namespace records = ruzad_ived::plugins::chat::history_records;
using records::HistoryArchive;
using records::HistoryCursor;
using records::HistoryPage;
using ruzad_ived::plugins::chat::message::ChatMessage;

// A page never holds more lines.
inline constexpr std::size_t MAX_PAGE_LINES = 2000;

struct QueryPorts
{
    rozuz_ovezoz::records::journal::RecordPorts records{};
    // The senders whose lines no answer shows.
    ruzad_ived::plugins::chat::line::BlockedSet blocked{};
};

// One archive file: its stem, path and the UTC span it covers.
struct HistoryFile
{
    std::string stem;
    std::filesystem::path path;
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
};

// The archive's files, newest first; none without a usable key.
[[nodiscard]] std::vector<HistoryFile> list_archive_files(const QueryPorts& ports, HistoryArchive archive);

enum class Direction : std::uint8_t
{
    Newer,
    Older,
};

// A line read from one archive, with its own index.
struct SideLine
{
    std::string stem;
    std::uint32_t line = 0;
    ChatMessage message;
};

// 0 counts as 1; more than `MAX_PAGE_LINES` as that.
[[nodiscard]] std::size_t page_limit(std::uint64_t limit);

// The two sides in reading order (newer: ascending, older: descending) into
// one page, oldest first: on equal times a newer page takes the global line
// first, an older page the game line. Blocked senders are dropped after the
// cursor has moved past them.
[[nodiscard]] HistoryPage merge_history_page(
    const ruzad_ived::plugins::chat::line::BlockedSet& blocked,
    const std::vector<SideLine>& game,
    const std::vector<SideLine>& global,
    const HistoryCursor& cursor,
    std::size_t limit,
    Direction direction);

[[nodiscard]] HistoryPage history_page_newer(
    const QueryPorts& ports,
    const HistoryCursor& cursor,
    std::uint64_t limit,
    bool skip_masked);

// The search: matches newest first through both archives, handed out oldest
// first per page. Texts are trimmed and lower-cased; "contains" is a plain
// substring test (ё and е differ).
[[nodiscard]] HistoryPage history_page_older(
    const QueryPorts& ports,
    const records::HistorySearchQuery& filter,
    const HistoryCursor& cursor,
    std::uint64_t limit);

// The position just after the anchor line, and after every line of the same
// or an earlier time, in the archive's file that `ts` falls into.
[[nodiscard]] std::optional<records::ArchivePos> locate_anchor(
    const std::vector<HistoryFile>& files,
    HistoryArchive archive,
    const records::HistoryAnchor& anchor,
    std::uint64_t ts,
    rozuz_ovezoz::records::storage_health::StorageHealth& health);

[[nodiscard]] records::HistoryAround history_around(
    const QueryPorts& ports,
    const records::HistoryAnchor& anchor,
    std::uint64_t ts,
    std::uint64_t before,
    std::uint64_t after,
    bool skip_masked);

// At most `per_channel` of the newest lines of each channel of both
// archives, oldest first (the game line first on equal times); masked lines
// included.
[[nodiscard]] std::vector<ChatMessage> recent_history_per_channel(const QueryPorts& ports, std::uint64_t per_channel);

// The game archive's folder: without one (no usable key) the paging
// commands answer the empty page.
[[nodiscard]] bool has_game_archive(const QueryPorts& ports);

} // namespace rozuz_ovezoz::plugins::chat::history_query
