#pragma once

// One chat line as the whole client keeps it: the history files, the chat
// events and the history commands all use this record and its JSON form.
// Stored lines use short keys; the readers match keys exactly, skip keys
// that are no field and fail a record whose key comes twice. Pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::chat::message
{

// The numbering is the declaration order; the JSON names follow it.
enum class ChatChannel : std::uint8_t
{
    Loc,
    Party,
    Clan,
    Whisper,
    Trade,
    System,
    Client,
    Global,
    GlobalWhisper,
    GlobalTrade,
};

inline constexpr std::size_t CHANNEL_COUNT = 10;
// The game chat history holds only the first seven.
inline constexpr std::size_t GAME_CHANNEL_COUNT = 7;

[[nodiscard]] std::string_view channel_name(ChatChannel channel) noexcept;
[[nodiscard]] std::optional<ChatChannel> channel_from_name(std::string_view name) noexcept;

enum class SystemKind : std::uint8_t
{
    Achievement,
    Advert,
    Boss,
    Lottery,
    Siege,
    TownHall,
    Tournament,
    Exchange,
    DnvMarket,
    RandomEvent,
    UnlockSpell,
    SacrificialStone,
    FridayBuff,
    Labyrinth,
    Experience,
    Loot,
    Digg,
    Treasure,
    Lumberjack,
    Herbalist,
    Fishing,
    Hunt,
    Craft,
    Durability,
    Timer,
    Reminder,
    Bliss,
    Roulette,
    Attack,
    Gift,
    Market,
    Auction,
    Numismatics,
};

inline constexpr std::size_t SYSTEM_KIND_COUNT = 33;

[[nodiscard]] std::string_view system_kind_name(SystemKind kind) noexcept;
[[nodiscard]] std::optional<SystemKind> system_kind_from_name(std::string_view name) noexcept;

// The kind of a system line from its wording: the text is lower-cased
// (Unicode, "ё" kept) and the phrase rules are tried in a fixed order, the
// first match deciding. None when no rule matches.
[[nodiscard]] std::optional<SystemKind> classify_system_line(std::string_view text);

// Message parts: what the front end renders specially.
struct PartText
{
    std::string s;
    bool operator==(const PartText&) const = default;
};

struct PartLink
{
    std::string text;
    std::string href;
    bool operator==(const PartLink&) const = default;
};

struct PartPlayer
{
    std::string nick;
    bool operator==(const PartPlayer&) const = default;
};

// A time limit; none means it has no end.
struct PartUntil
{
    std::optional<std::uint64_t> at;
    bool operator==(const PartUntil&) const = default;
};

using MsgPart = std::variant<PartText, PartLink, PartPlayer, PartUntil>;

using ServerTime = std::array<std::uint8_t, 3>; // hours, minutes, seconds

struct ChatMessage
{
    ChatChannel ch = ChatChannel::Loc;
    std::uint64_t ts = 0; // Unix ms
    std::optional<ServerTime> stime;
    std::optional<std::string> n; // sender
    std::string msg;
    bool self = false;
    std::vector<std::string> to;
    std::optional<SystemKind> sys;
    bool alert = false;
    bool notice = false;
    // Absent and present-but-empty differ.
    std::optional<std::vector<MsgPart>> parts;
    bool m = false; // masked
    std::optional<std::uint8_t> roll;

    bool operator==(const ChatMessage&) const = default;
};

// A stored line longer than this is not read.
inline constexpr std::size_t MAX_CHAT_LINE_BYTES = 256 * 1024;
// The most of a line's text the dock shows, and so the most the history
// keeps, in UTF-16 units as the dock counts them (the front end's
// LINE_TEXT_LIMIT; a test holds the two together).
inline constexpr std::size_t MAX_LINE_TEXT_UNITS = 4000;

// Cuts `message.msg` to MAX_LINE_TEXT_UNITS, never inside a character.
void bound_line_text(ChatMessage& message);

// Written with "t" first and the fields in their order.
[[nodiscard]] nlohmann::ordered_json msg_part_to_json(const MsgPart& part);
// Object form or the array form ["tag", fields...]; none when it does not read.
[[nodiscard]] std::optional<MsgPart> msg_part_from_json(const nlohmann::json& value);

// Compact JSON text, keys in field order, `n` written as null when absent,
// the other optional data left out when absent, false or empty (`parts` is
// written whenever present). No line break.
[[nodiscard]] std::string chat_message_to_json(const ChatMessage& message);
// The same object as a value (event payloads), as its text reads back: keys
// in key order, ill-formed UTF-8 replaced.
[[nodiscard]] nlohmann::ordered_json chat_message_to_value(const ChatMessage& message);

// One JSON object (or the array form of the fields); none for blank text and
// for anything that breaks the reading rules.
[[nodiscard]] std::optional<ChatMessage> parse_chat_message(std::string_view text);
// Only `ts` of a line.
[[nodiscard]] std::optional<std::uint64_t> parse_stamp(std::string_view text);

// A system line without a sender takes the kind its text classifies as now.
void apply_system_line_rule(ChatMessage& message);

// The lines `recent_chat_per_channel` keeps, in file order, each a small
// fixed record pointing into one copy of the lines it read: a message is
// built only for the lines a caller keeps. Lines only the full reader takes
// are kept whole beside them.
class RecentChat
{
public:
    [[nodiscard]] std::size_t size() const noexcept
    {
        return lines_.size();
    }

    [[nodiscard]] bool empty() const noexcept
    {
        return lines_.empty();
    }

    [[nodiscard]] ChatChannel channel(std::size_t index) const noexcept
    {
        return record(index).ch;
    }

    [[nodiscard]] ChatMessage message(std::size_t index) const;
    [[nodiscard]] std::vector<ChatMessage> messages() const;

private:
    friend RecentChat recent_chat_per_channel(std::string_view text, std::size_t per_channel);

    struct Line
    {
        std::uint64_t ts = 0;
        // A quick line's text starts here in `texts_`, its sender `n_back`
        // bytes before; a whole line's index in `whole_`.
        std::size_t at = 0;
        std::uint32_t n_back = 0;
        std::uint32_t n_size = 0;
        std::uint32_t msg_size = 0;
        ServerTime stime{};
        ChatChannel ch = ChatChannel::Loc;
        SystemKind sys = SystemKind::Achievement;
        std::uint8_t roll = 0;
        std::uint16_t flags = 0;
    };

    [[nodiscard]] const Line& record(std::size_t index) const noexcept
    {
        return lines_[newest_first_ ? lines_.size() - 1 - index : index];
    }

    // The kept texts are in blocks, each well under the allocator's mapping
    // threshold: one buffer for a whole long file would be mapped fresh, and
    // its pages faulted in, on every read. A line's `at` is its block's
    // number times `TEXT_BLOCK` plus its place there.
    static constexpr std::size_t TEXT_BLOCK = std::size_t{4} << 20;

    // Copies `size` bytes from `from` into the blocks; where they start.
    std::size_t keep_text(const char* from, std::size_t size);

    [[nodiscard]] const char* text_at(std::size_t at) const noexcept
    {
        return texts_[at / TEXT_BLOCK].data() + at % TEXT_BLOCK;
    }

    std::vector<Line> lines_;
    // A long read keeps its records newest first.
    bool newest_first_ = false;
    std::vector<std::string> texts_;
    // All bytes kept so far, and how many more the read expects.
    std::size_t text_bytes_ = 0;
    std::size_t text_expected_ = 0;
    std::vector<ChatMessage> whole_;
};

// The newest messages of a history text, at most `per_channel` of each
// channel and 7 x `per_channel` in all, in file order. Walks from the end and
// stops at the total; lines that do not read count for nothing.
[[nodiscard]] RecentChat recent_chat_per_channel(std::string_view text, std::size_t per_channel);

// The messages from line `start` on (lines before it are not read), at most
// `limit`, each with its 0-based line number; masked ones are passed over
// when `skip_masked`.
[[nodiscard]] std::vector<std::pair<std::uint32_t, ChatMessage>> read_history_messages(
    std::string_view text,
    std::uint32_t start,
    std::size_t limit,
    bool skip_masked);

} // namespace ruzad_ived::plugins::chat::message
