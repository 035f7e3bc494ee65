#pragma once

// The records the chat history commands hand to the front end and read
// from it: a line with its place in one of the two archives, pages of lines
// with the cursor of the next page, the lines around an anchor, and the
// search filter. Answers keep a fixed key order; the argument readers go
// through the strict record reader (object or array form, unknown keys
// ignored). Pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace ruzad_ived::plugins::chat::history_records
{

using message::ChatChannel;
using message::ChatMessage;

enum class HistoryArchive : std::uint8_t
{
    Game,
    Global,
};

// An archive file's stem ("2025-03" or "2025-03-14") and a 0-based line.
struct ArchivePos
{
    std::string file;
    std::uint32_t line = 0;

    bool operator==(const ArchivePos&) const = default;
};

// None: the archive's end (older pages) or its beginning (newer pages).
// A done archive is not read again with this cursor.
struct HistoryCursor
{
    std::optional<ArchivePos> game;
    std::optional<ArchivePos> global;
    bool game_done = false;
    bool global_done = false;

    bool operator==(const HistoryCursor&) const = default;
};

struct HistoryLine
{
    ChatMessage message;
    HistoryArchive archive = HistoryArchive::Game;
    ArchivePos pos; // the line's own index in its file
};

// Lines oldest first; no cursor once both archives are done.
struct HistoryPage
{
    std::vector<HistoryLine> messages;
    std::optional<HistoryCursor> cursor;
};

struct HistoryAround
{
    HistoryPage older; // the anchor line and the lines before it
    HistoryPage newer;
};

struct HistorySearchQuery
{
    std::optional<std::uint64_t> from; // at or after, Unix ms
    std::optional<std::uint64_t> to;   // before
    std::vector<ChatChannel> channels; // empty: every channel
    std::optional<std::string> nick;
    std::optional<std::string> text;
    bool skip_masked = false;

    bool operator==(const HistorySearchQuery&) const = default;
};

struct HistoryAnchor
{
    HistoryArchive archive = HistoryArchive::Game;
    ArchivePos pos;

    bool operator==(const HistoryAnchor&) const = default;
};

// Limits of what the front end may hand over. A stem longer than any the
// archives name cannot match a file; the texts are search needles.
inline constexpr std::size_t MAX_STEM_BYTES = 32;
inline constexpr std::size_t MAX_QUERY_TEXT_BYTES = 1024;
inline constexpr std::size_t MAX_QUERY_CHANNELS = 64;

// ---- Writing ----------------------------------------------------------------

// The message's own object with "pos" {archive, file, line} appended.
[[nodiscard]] nlohmann::ordered_json history_line_to_json(const HistoryLine& line);
[[nodiscard]] nlohmann::ordered_json history_cursor_to_json(const HistoryCursor& cursor);
// {"messages", "cursor", "hasMore"}; "hasMore" is false exactly when the cursor is null.
[[nodiscard]] nlohmann::ordered_json history_page_to_json(const HistoryPage& page);
[[nodiscard]] nlohmann::ordered_json history_around_to_json(const HistoryAround& around);
// A plain message list, without positions.
[[nodiscard]] nlohmann::ordered_json chat_messages_to_json(const std::vector<ChatMessage>& messages);

// ---- Reading ----------------------------------------------------------------

// "game" / "global", or an object with that name as its only key and null as
// its value.
[[nodiscard]] common::record_reader::Result<HistoryArchive> read_history_archive(const nlohmann::json& value);
// A channel's written name, or the same object form.
[[nodiscard]] common::record_reader::Result<ChatChannel> read_history_channel(const nlohmann::json& value);
// {file, line} or exactly [file, line].
[[nodiscard]] common::record_reader::Result<ArchivePos> read_archive_pos(const nlohmann::json& value);
// An object, or an array of at most four elements in key order; [] and {}
// are the start cursor.
[[nodiscard]] common::record_reader::Result<HistoryCursor> read_history_cursor(const nlohmann::json& value);
// An object, or an array of at most six elements in key order.
[[nodiscard]] common::record_reader::Result<HistorySearchQuery> read_search_query(const nlohmann::json& value);
// An object only: "archive" beside "file" and "line".
[[nodiscard]] common::record_reader::Result<HistoryAnchor> read_history_anchor(const nlohmann::json& value);

} // namespace ruzad_ived::plugins::chat::history_records
