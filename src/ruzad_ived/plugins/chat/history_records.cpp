/*
 * Converts chat history records to JSON and reads positions, cursors, search queries and anchors
 * back from it. Writers build ordered objects, so keys come out in the order they are set. Readers
 * open a record against its field list, read the fields and hand the result out through finish; a
 * failure comes back as an error value. Archive and channel names share one reader that yields an
 * index, which is cast to the enum.
 */
#include "ruzad_ived/plugins/chat/history_records.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace ruzad_ived::plugins::chat::history_records
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::ordered_json;

// The index is the HistoryArchive value in both directions, so the order must follow the enum.
constexpr std::array<std::string_view, 2> ARCHIVE_NAMES = {"game", "global"};

constexpr std::string_view POS_FIELDS[] = {"file", "line"};
constexpr std::string_view CURSOR_FIELDS[] = {"game", "global", "gameDone", "globalDone"};
constexpr std::string_view QUERY_FIELDS[] = {"from", "to", "channels", "nick", "text", "skipMasked"};
constexpr std::string_view ANCHOR_FIELDS[] = {"archive", "file", "line"};

// No range check: the value must be one of the two named archives.
std::string_view archive_name(HistoryArchive archive)
{
    return ARCHIVE_NAMES[static_cast<std::size_t>(archive)];
}

// A name out of `names`, given as the text or as {"name": null}; the index.
template <std::size_t N>
rr::Result<std::size_t> read_variant_name(const nlohmann::json& value, const std::array<std::string_view, N>& names)
{
    // Points into the value, so nothing is copied. Both "global" and {"global": null} give index 1
    // among the archive names; an object with a second key or a value other than null is a type
    // error.
    const std::string* name = nullptr;
    if (value.is_string())
    {
        name = &value.get_ref<const std::string&>();
    }
    else if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
    {
        name = &value.begin().key();
    }
    else
    {
        return std::unexpected(rr::invalid_type(value, "a variant name"));
    }
    for (std::size_t i = 0; i < N; ++i)
    {
        if (names[i] == *name)
        {
            return i;
        }
    }
    return std::unexpected(rr::unknown_variant(*name, names));
}

// The limit is in bytes, so text outside ASCII reaches it with fewer characters. A length equal to
// the limit passes, and an error from read_text is returned as it is.
rr::Result<std::string> read_bounded_text(const nlohmann::json& value, std::size_t limit)
{
    auto text = rr::read_text(value);
    if (text && text->size() > limit)
    {
        return std::unexpected(
            rr::Error{fmt::format("invalid length {}, expected at most {} bytes", text->size(), limit)});
    }
    return text;
}

rr::Result<std::string> read_stem(const nlohmann::json& value)
{
    return read_bounded_text(value, MAX_STEM_BYTES);
}

rr::Result<std::string> read_needle(const nlohmann::json& value)
{
    return read_bounded_text(value, MAX_QUERY_TEXT_BYTES);
}

rr::Result<std::vector<ChatChannel>> read_channels(const nlohmann::json& value)
{
    // Checked before any element is read, so an oversized list costs no parsing. A value that is
    // not an array goes on to read_list.
    if (value.is_array() && value.size() > MAX_QUERY_CHANNELS)
    {
        return std::unexpected(rr::Error{
            fmt::format("invalid length {}, expected at most {} elements", value.size(), MAX_QUERY_CHANNELS)});
    }
    return rr::read_list(value, read_history_channel);
}

// The message's object with its keys in the stored order.
ordered_json message_object(const ChatMessage& message)
{
    // Goes through the message's own serializer and parses its text again, so the key layout is
    // defined in one place. Parsing into ordered_json is what keeps that order.
    return ordered_json::parse(message::chat_message_to_json(message));
}

ordered_json pos_json(const std::optional<ArchivePos>& pos)
{
    // A missing position is written as null, so the cursor's keys are there in every case.
    if (!pos)
    {
        return ordered_json(nullptr);
    }
    return ordered_json{{"file", pos->file}, {"line", pos->line}};
}

} // namespace

ordered_json history_line_to_json(const HistoryLine& line)
{
    ordered_json out = message_object(line.message);
    // Set after the message's own keys; the archive name is needed because file and line are
    // positions within one archive.
    out["pos"] =
        ordered_json{{"archive", archive_name(line.archive)}, {"file", line.pos.file}, {"line", line.pos.line}};
    return out;
}

ordered_json history_cursor_to_json(const HistoryCursor& cursor)
{
    return ordered_json{
        {"game", pos_json(cursor.game)},
        {"global", pos_json(cursor.global)},
        {"gameDone", cursor.game_done},
        {"globalDone", cursor.global_done},
    };
}

ordered_json history_page_to_json(const HistoryPage& page)
{
    auto messages = ordered_json::array();
    for (const auto& line : page.messages)
    {
        messages.push_back(history_line_to_json(line));
    }
    ordered_json out = ordered_json::object();
    out["messages"] = std::move(messages);
    // Both fields come from the same optional, so hasMore is true exactly when there is a cursor
    // to continue from.
    out["cursor"] = page.cursor ? history_cursor_to_json(*page.cursor) : ordered_json(nullptr);
    out["hasMore"] = page.cursor.has_value();
    return out;
}

// Each direction is a full page with its own cursor and hasMore, so either can be continued alone.
ordered_json history_around_to_json(const HistoryAround& around)
{
    ordered_json out = ordered_json::object();
    out["older"] = history_page_to_json(around.older);
    out["newer"] = history_page_to_json(around.newer);
    return out;
}

// Bare messages, without the "pos" that history lines carry.
ordered_json chat_messages_to_json(const std::vector<ChatMessage>& messages)
{
    auto out = ordered_json::array();
    for (const auto& message : messages)
    {
        out.push_back(message_object(message));
    }
    return out;
}

rr::Result<HistoryArchive> read_history_archive(const nlohmann::json& value)
{
    auto index = read_variant_name(value, ARCHIVE_NAMES);
    if (!index)
    {
        return std::unexpected(std::move(index.error()));
    }
    return static_cast<HistoryArchive>(*index);
}

rr::Result<ChatChannel> read_history_channel(const nlohmann::json& value)
{
    // Built from channel_name at each call, so reading and naming cannot drift apart. The index is
    // cast back, which needs the channels numbered from 0 without gaps up to CHANNEL_COUNT.
    std::array<std::string_view, message::CHANNEL_COUNT> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        names[i] = message::channel_name(static_cast<ChatChannel>(i));
    }
    auto index = read_variant_name(value, names);
    if (!index)
    {
        return std::unexpected(std::move(index.error()));
    }
    return static_cast<ChatChannel>(*index);
}

rr::Result<ArchivePos> read_archive_pos(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, POS_FIELDS);
    if (!record)
    {
        return std::unexpected(std::move(record.error()));
    }
    // Braced initializers run in the order written, so file is read before line. No check stands
    // between them; finish decides whether the position or an error is returned.
    ArchivePos pos{
        .file = record->required("file", read_stem),
        .line = record->required("line", rr::read_integer<std::uint32_t>),
    };
    return record->finish(std::move(pos));
}

rr::Result<HistoryCursor> read_history_cursor(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, CURSOR_FIELDS);
    if (!record)
    {
        return std::unexpected(std::move(record.error()));
    }
    // Missing positions stay empty and missing done flags become false, so an empty object reads
    // as a cursor with nothing finished.
    HistoryCursor cursor{
        .game = record->optional("game", read_archive_pos),
        .global = record->optional("global", read_archive_pos),
        .game_done = record->or_default("gameDone", rr::read_bool, false),
        .global_done = record->or_default("globalDone", rr::read_bool, false),
    };
    return record->finish(std::move(cursor));
}

rr::Result<HistorySearchQuery> read_search_query(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, QUERY_FIELDS);
    if (!record)
    {
        return std::unexpected(std::move(record.error()));
    }
    // Missing fields set no condition: no time bounds, an empty channel list, no nick or text.
    // Both texts share the byte limit of read_needle.
    HistorySearchQuery query{
        .from = record->optional("from", rr::read_integer<std::uint64_t>),
        .to = record->optional("to", rr::read_integer<std::uint64_t>),
        .channels = record->or_default("channels", read_channels, {}),
        .nick = record->optional("nick", read_needle),
        .text = record->optional("text", read_needle),
        .skip_masked = record->or_default("skipMasked", rr::read_bool, false),
    };
    return record->finish(std::move(query));
}

rr::Result<HistoryAnchor> read_history_anchor(const nlohmann::json& value)
{
    // Refuses anything but an object before the record is opened, with "a map" as the expected
    // type.
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a map"));
    }
    auto record = rr::Record::open(value, ANCHOR_FIELDS);
    if (!record)
    {
        return std::unexpected(std::move(record.error()));
    }
    const auto archive = record->required("archive", read_history_archive);
    // Stops before the position is read, so a bad archive is the error reported even when file or
    // line is bad too. The empty anchor only gives finish a value to take.
    if (record->failed())
    {
        return record->finish(HistoryAnchor{});
    }
    // Reads file and line from the same object: an anchor is flat, with the archive beside them
    // and no nested position.
    auto pos = read_archive_pos(value);
    if (!pos)
    {
        return std::unexpected(std::move(pos.error()));
    }
    return HistoryAnchor{archive, std::move(*pos)};
}

} // namespace ruzad_ived::plugins::chat::history_records
