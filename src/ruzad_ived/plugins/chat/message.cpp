/*
 * Converts chat lines between JSON text and `ChatMessage`, and reads runs of them out of archive
 * text. A line is first tried by a scanner that knows just the writer's own compact form; what it
 * declines goes to the strict JSON reader, and the two have to agree on each line the scanner
 * takes. Reads of recent lines walk the text from its end and keep compact records over copied
 * text, while history reads walk forward and number the lines. On both paths a system line without
 * a sender gets its kind again from its words, whatever kind was stored.
 */
#include "ruzad_ived/plugins/chat/message.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/json_order.hpp"
#include "common/record_reader.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::chat::message
{

namespace
{

namespace rr = common::record_reader;

// Indexed by the enumerator's value, and a position found here is cast back to `ChatChannel`, so
// the order has to be that of the enumeration.
constexpr std::array<std::string_view, CHANNEL_COUNT> CHANNEL_NAMES = {
    "loc",
    "party",
    "clan",
    "whisper",
    "trade",
    "system",
    "client",
    "global",
    "global_whisper",
    "global_trade",
};

// The same bond as for the channels: position and `SystemKind` value are one number, used in both
// directions.
constexpr std::array<std::string_view, SYSTEM_KIND_COUNT> KIND_NAMES = {
    "achievement", "advert",    "boss",        "lottery",     "siege",       "townHall",
    "tournament",  "exchange",  "dnvMarket",   "randomEvent", "unlockSpell", "sacrificialStone",
    "fridayBuff",  "labyrinth", "experience",  "loot",        "digg",        "treasure",
    "lumberjack",  "herbalist", "fishing",     "hunt",        "craft",       "durability",
    "timer",       "reminder",  "bliss",       "roulette",    "attack",      "gift",
    "market",      "auction",   "numismatics",
};

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        if (names[i] == name)
        {
            return i;
        }
    }
    return std::nullopt;
}

bool contains(std::string_view text, std::string_view phrase)
{
    return text.find(phrase) != std::string_view::npos;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases)
{
    for (const auto phrase : phrases)
    {
        if (contains(text, phrase))
        {
            return true;
        }
    }
    return false;
}

// An enumeration written as its name, or as {"name": null}.
template <class E, std::size_t N>
rr::Result<E> read_named(const nlohmann::json& value, const std::array<std::string_view, N>& names)
{
    const nlohmann::json* name = &value;
    if (value.is_object())
    {
        // The size is tested first because an empty object has no first entry to look at. With
        // {"clan": null} the key "clan" is found at index 2 and cast to the channel of that value.
        if (value.size() != 1 || !value.begin().value().is_null())
        {
            return std::unexpected(rr::invalid_type(value, "a variant name"));
        }
        const auto index = index_of(names, value.begin().key());
        if (!index)
        {
            return std::unexpected(rr::Error{"unknown variant"});
        }
        return static_cast<E>(*index);
    }
    if (!name->is_string())
    {
        return std::unexpected(rr::invalid_type(value, "a variant name"));
    }
    const auto index = index_of(names, name->get_ref<const std::string&>());
    if (!index)
    {
        return std::unexpected(rr::Error{"unknown variant"});
    }
    return static_cast<E>(*index);
}

// Binds the name table, which leaves a reader of one argument, the shape the record's field calls
// take.
rr::Result<ChatChannel> read_channel(const nlohmann::json& value)
{
    return read_named<ChatChannel>(value, CHANNEL_NAMES);
}

rr::Result<SystemKind> read_kind(const nlohmann::json& value)
{
    return read_named<SystemKind>(value, KIND_NAMES);
}

rr::Result<ServerTime> read_stime(const nlohmann::json& value)
{
    if (!value.is_array() || value.size() != 3)
    {
        return std::unexpected(rr::invalid_type(value, "an array of three integers"));
    }
    ServerTime out{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Each part is bounded by its byte, 0 to 255. The quick reader sets the same bound, and
        // the two have to stay equal for both to accept the same lines.
        auto part = rr::read_integer<std::uint8_t>(value[i]);
        if (!part)
        {
            return std::unexpected(part.error());
        }
        out[i] = *part;
    }
    return out;
}

rr::Result<std::vector<std::string>> read_recipients(const nlohmann::json& value)
{
    if (value.is_string())
    {
        // A lone string stands for a list of one recipient.
        return std::vector<std::string>{value.get<std::string>()};
    }
    if (!value.is_array())
    {
        return std::unexpected(rr::invalid_type(value, "a recipient string or an array of recipient strings"));
    }
    return rr::read_list(value, rr::read_text);
}

rr::Result<std::vector<MsgPart>> read_parts(const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::unexpected(rr::invalid_type(value, "a sequence"));
    }
    std::vector<MsgPart> out;
    out.reserve(value.size());
    for (const auto& element : value)
    {
        auto part = msg_part_from_json(element);
        if (!part)
        {
            // One part that does not read refuses the whole list, and with it the message; no part
            // is skipped.
            return std::unexpected(rr::Error{"invalid message part"});
        }
        out.push_back(std::move(*part));
    }
    return out;
}

constexpr std::string_view FIELDS[] = {
    "ch",
    "ts",
    "stime",
    "n",
    "msg",
    "self",
    "to",
    "sys",
    "alert",
    "notice",
    "parts",
    "m",
    "roll",
};

rr::Result<ChatMessage> read_message(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Initialisers in braces are evaluated in their written order, so the fields are read in the
    // order of `FIELDS`. The calls hand back plain values, not results, so whether the message as
    // a whole has read is known only from what `finish` returns.
    ChatMessage out{
        .ch = record->required("ch", read_channel),
        .ts = record->required("ts", rr::read_integer<std::uint64_t>),
        .stime = record->optional("stime", read_stime),
        .n = record->optional("n", rr::read_text),
        .msg = record->required("msg", rr::read_text),
        .self = record->or_default("self", rr::read_bool, false),
        .to = record->or_default("to", read_recipients, {}),
        .sys = record->optional("sys", read_kind),
        .alert = record->or_default("alert", rr::read_bool, false),
        .notice = record->or_default("notice", rr::read_bool, false),
        .parts = record->optional("parts", read_parts),
        .m = record->or_default("m", rr::read_bool, false),
        .roll = record->optional("roll", rr::read_integer<std::uint8_t>),
    };
    return record->finish(std::move(out));
}

// The fields of a line in the writer's own form, its texts still in the line.
struct WrittenFields
{
    std::uint64_t ts = 0;
    // Both texts are views into the line being read and hold only as long as its memory does.
    std::string_view n;
    std::string_view msg;
    ServerTime stime{};
    ChatChannel ch = ChatChannel::Loc;
    SystemKind sys = SystemKind::Achievement;
    std::uint8_t roll = 0;
    // These flags tell a value that was read from a default: a roll of 0 with `has_roll` set is a
    // real roll, and an empty sender with `has_n` set differs from a null one.
    bool has_stime = false;
    bool has_n = false;
    bool has_sys = false;
    bool has_roll = false;
    bool self = false;
    bool alert = false;
    bool notice = false;
    bool m = false;
};

// Fills a default `out`.
void fill_message(const WrittenFields& fields, ChatMessage& out)
{
    // Recipients and parts are not touched, since the quick form has neither; that is why `out`
    // has to come in with its defaults.
    out.ch = fields.ch;
    out.ts = fields.ts;
    if (fields.has_stime)
    {
        out.stime = fields.stime;
    }
    if (fields.has_n)
    {
        out.n.emplace(fields.n);
    }
    out.msg.assign(fields.msg);
    out.self = fields.self;
    if (fields.has_sys)
    {
        out.sys = fields.sys;
    }
    out.alert = fields.alert;
    out.notice = fields.notice;
    out.m = fields.m;
    if (fields.has_roll)
    {
        out.roll = fields.roll;
    }
}

// The writer's own form of a line, read without building a JSON value: the
// fields in the writer's order, no white space, strings without escapes and
// no recipients or parts. `read` answers none for anything else, and the
// line goes to the full reader, which answers the same for every line this
// one takes.
class WrittenLine
{
public:
    explicit WrittenLine(std::string_view text)
        : rest_(text)
    {}

    // On false `out` is left part filled. The pieces answer through
    // references: a small optional handed back costs a stall on every field.
    bool read(WrittenFields& out)
    {
        // The sequence of keys below mirrors `message_json`. If a key is added or moved there but
        // not here, such lines still read, but each of them takes the slower way through the full
        // reader.
        if (!eat("{\"ch\":") || !channel(out.ch) || !eat(",\"ts\":") ||
            !number(std::numeric_limits<std::uint64_t>::max(), out.ts))
        {
            return false;
        }
        if (eat(",\"stime\":["))
        {
            for (std::size_t i = 0; i < out.stime.size(); ++i)
            {
                std::uint64_t part = 0;
                if ((i != 0 && !eat(",")) || !number(255, part))
                {
                    return false;
                }
                out.stime[i] = static_cast<std::uint8_t>(part);
            }
            if (!eat("]"))
            {
                return false;
            }
            out.has_stime = true;
        }
        // The writer puts "n" into every line, as null when there is no sender, so a line without
        // the key is not in its form.
        if (!eat(",\"n\":"))
        {
            return false;
        }
        if (!eat("null"))
        {
            if (!text(out.n))
            {
                return false;
            }
            out.has_n = true;
        }
        if (!eat(",\"msg\":") || !text(out.msg))
        {
            return false;
        }
        // `eat` either consumes the literal or leaves the rest as it was, so an absent flag simply
        // reads as false. A written "self":false is not consumed here, matches nothing further on
        // and sends the line to the full reader.
        out.self = eat(",\"self\":true");
        if (eat(",\"sys\":"))
        {
            std::string_view kind;
            const auto index = text(kind) ? index_of(KIND_NAMES, kind) : std::nullopt;
            if (!index)
            {
                return false;
            }
            out.sys = static_cast<SystemKind>(*index);
            out.has_sys = true;
        }
        out.alert = eat(",\"alert\":true");
        out.notice = eat(",\"notice\":true");
        out.m = eat(",\"m\":true");
        if (eat(",\"roll\":"))
        {
            std::uint64_t roll = 0;
            if (!number(255, roll))
            {
                return false;
            }
            out.roll = static_cast<std::uint8_t>(roll);
            out.has_roll = true;
        }
        // Any key out of place is still in the rest at this point, "to" and "parts" among them,
        // and makes the read fail, as does even one space after the closing brace.
        return eat("}") && rest_.empty();
    }

private:
    // A literal of fixed length, compared without a call.
    template <std::size_t N>
    bool eat(const char (&literal)[N])
    {
        // N counts the literal's terminating zero, which is not part of the text. The size test
        // that follows also keeps the eight-byte loads inside the line.
        constexpr std::size_t SIZE = N - 1;
        if (rest_.size() < SIZE)
        {
            return false;
        }
        std::size_t i = 0;
        // Whole words first, then the remaining bytes: the ten characters of ,"stime":[ take one
        // word and two single compares. `memcpy` allows loads from any alignment, and a test for
        // equality does not depend on byte order.
        for (; i + 8 <= SIZE; i += 8)
        {
            std::uint64_t have = 0;
            std::uint64_t want = 0;
            std::memcpy(&have, rest_.data() + i, sizeof(have));
            std::memcpy(&want, literal + i, sizeof(want));
            if (have != want)
            {
                return false;
            }
        }
        for (; i < SIZE; ++i)
        {
            if (rest_[i] != literal[i])
            {
                return false;
            }
        }
        rest_.remove_prefix(SIZE);
        return true;
    }

    // A channel's name in quotes: the names are plain letters, so this takes
    // what a string read and looked up would take, without the lookup.
    bool channel(ChatChannel& out)
    {
        // Stops the build when a channel is added, so that the list below is extended with it.
        static_assert(CHANNEL_COUNT == 10);
        // The closing quote belongs to each literal. Without it "global" would also match the
        // start of "global_whisper" and leave the rest of that name unread.
        const bool found = (eat("\"loc\"") && set(out, ChatChannel::Loc)) ||
                           (eat("\"party\"") && set(out, ChatChannel::Party)) ||
                           (eat("\"clan\"") && set(out, ChatChannel::Clan)) ||
                           (eat("\"whisper\"") && set(out, ChatChannel::Whisper)) ||
                           (eat("\"trade\"") && set(out, ChatChannel::Trade)) ||
                           (eat("\"system\"") && set(out, ChatChannel::System)) ||
                           (eat("\"client\"") && set(out, ChatChannel::Client)) ||
                           (eat("\"global\"") && set(out, ChatChannel::Global)) ||
                           (eat("\"global_whisper\"") && set(out, ChatChannel::GlobalWhisper)) ||
                           (eat("\"global_trade\"") && set(out, ChatChannel::GlobalTrade));
        return found;
    }

    // Answers true so that the assignment can stand inside the chain of conditions.
    static bool set(ChatChannel& out, ChatChannel channel)
    {
        out = channel;
        return true;
    }

    // A string with no escape and no control character, in valid UTF-8.
    bool text(std::string_view& out)
    {
        if (!eat("\""))
        {
            return false;
        }
        // Eight bytes at a time up to the first quote, backslash or byte
        // below 0x20: each of the three tests is exact in its lowest marked
        // byte, so the lowest of them all is the first such byte.
        constexpr std::uint64_t ONES = 0x0101'0101'0101'0101ULL;
        constexpr std::uint64_t HIGHS = ONES * 0x80;
        // The exclusive or turns a sought byte into zero, and subtracting one from zero sets its
        // top bit: 0x22 ^ 0x22 = 0, and 0 - 1 = 0xFF. The `& ~` terms clear bytes that had the top
        // bit set beforehand, so a byte of 0x80 or more is not taken for a control character. A
        // borrow can wrongly mark a byte only above a true match.
        const auto marked = [](std::uint64_t word) {
            const std::uint64_t quotes = word ^ (ONES * '"');
            const std::uint64_t backslashes = word ^ (ONES * '\\');
            return (((word - ONES * 0x20) & ~word) | ((quotes - ONES) & ~quotes) |
                    ((backslashes - ONES) & ~backslashes)) &
                   HIGHS;
        };
        // Gathers the top bits of the bytes before the stop; if none is set the text is plain
        // ASCII and needs no UTF-8 check.
        std::uint64_t high = 0;
        std::size_t i = 0;
        // While this is npos no end has been found. The loops below share it and `i`, so each goes
        // on where the one before left off and is skipped once the end is known.
        std::size_t stop = std::string_view::npos;
        bool checked = false;
#if defined(__SSE2__)
        // Sixteen bytes at a time by the same three tests. While the text
        // holds only one- and two-byte characters its UTF-8 is checked in
        // the same pass, as the word loop of the UTF-8 check does it.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        // SSE2 has no unsigned byte comparison, so a control character is found as a byte that
        // equals its minimum with 0x1F.
        const __m128i control = _mm_set1_epi8(0x1F);
        const __m128i top_two = _mm_set1_epi8(static_cast<char>(0xC0));
        // Holds until a byte of 0xE0 or more turns up. From then on this loop only looks for the
        // end, and the whole text goes to the general UTF-8 check.
        bool simple = true;
        unsigned open = 0; // the last byte before this block is a lead byte
        // The last block is the text's last sixteen bytes, its bytes already
        // read shifted out.
        while (stop == std::string_view::npos && i < rest_.size() && rest_.size() >= 16)
        {
            // With 20 bytes left, the first block covers 0 to 15. The second starts at 4 rather
            // than 16, skips the 12 bytes already seen and has 4 new ones, so no load goes past
            // the end and `i` lands exactly on 20.
            const std::size_t base = std::min(i, rest_.size() - 16);
            const auto skip = static_cast<unsigned>(i - base);
            const unsigned size = 16 - skip;
            // After the shift, bit 0 stands for the byte at `i`, whatever the block's own start;
            // the masks below rely on that.
            const auto mask = [skip](__m128i bytes) {
                return static_cast<unsigned>(_mm_movemask_epi8(bytes)) >> skip;
            };
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest_.data() + base));
            const unsigned found = mask(_mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                _mm_cmpeq_epi8(_mm_min_epu8(block, control), block)));
            const unsigned at = found != 0 ? static_cast<unsigned>(std::countr_zero(found)) : size;
            // Limits the checks to bytes before the stop, since what follows the closing quote
            // belongs to other fields.
            const unsigned within = (1U << at) - 1;
            const unsigned highs = mask(block) & within;
            high |= highs != 0 ? HIGHS : 0;
            // A pending lead byte has to bring even an all-ASCII block in here, because its
            // continuation is then missing and the text must be refused.
            if (simple && (highs | open) != 0)
            {
                const __m128i three_byte = _mm_set1_epi8(static_cast<char>(0xE0));
                // A byte equal to its maximum with 0xE0 is at least 0xE0: the lead of a longer
                // sequence, or a byte UTF-8 does not use.
                if ((mask(_mm_cmpeq_epi8(_mm_max_epu8(block, three_byte), block)) & within) != 0)
                {
                    simple = false;
                }
                else
                {
                    const unsigned continuation =
                        mask(_mm_cmpeq_epi8(_mm_and_si128(block, top_two), _mm_set1_epi8(static_cast<char>(0x80))));
                    const unsigned lead = highs & ~continuation;
                    // Picks out 0xC0 and 0xC1, lead bytes that could only encode a character which
                    // fits in one byte, and which UTF-8 therefore forbids.
                    const unsigned overlong =
                        mask(_mm_cmpeq_epi8(_mm_and_si128(block, _mm_set1_epi8(static_cast<char>(0xFE))), top_two));
                    // Continuation bytes have to stand exactly one place after the lead bytes, and
                    // nowhere else. For D0 B4 at the start of a block the lead mask is 01 and the
                    // continuation mask 10, which equals the lead mask moved up by one; `open`
                    // supplies the place whose lead was in the block before.
                    if ((overlong & within) != 0 || (continuation & within) != (((lead << 1) | open) & within))
                    {
                        return false;
                    }
                    // With the stop at the very first byte nothing new was read, so the earlier
                    // state stays; a shift by `at - 1` would also be undefined there.
                    open = at == 0 ? open : (lead >> (at - 1)) & 1;
                }
            }
            if (found != 0)
            {
                // A lead byte just before the stop is left open: ill-formed.
                if (simple && open != 0)
                {
                    return false;
                }
                stop = i + at;
                // The later check may be left out only if this pass has followed the text to its
                // end.
                checked = simple;
            }
            i += size;
        }
#endif
        // Takes over when fewer than sixteen bytes are left in the line, or for the whole text in
        // builds without SSE2.
        for (; stop == std::string_view::npos && i + 8 <= rest_.size(); i += 8)
        {
            std::uint64_t word = 0;
            std::memcpy(&word, rest_.data() + i, sizeof(word));
            const std::uint64_t found = marked(word);
            if (found != 0)
            {
                const auto bit = static_cast<unsigned>(std::countr_zero(found));
                // The marks sit on bit 7 of a byte, so `bit - 7` is where that byte begins, and
                // the mask keeps just the bytes before it. A mark at bit 23 is byte 2: bits 0 to
                // 15 are kept, and the stop is `i + 2`.
                high |= word & ((std::uint64_t{1} << (bit - 7)) - 1);
                stop = i + bit / 8;
                break;
            }
            high |= word;
        }
        for (; stop == std::string_view::npos && i < rest_.size(); ++i)
        {
            const auto byte = static_cast<unsigned char>(rest_[i]);
            if (byte < 0x20 || byte == '"' || byte == '\\')
            {
                stop = i;
                break;
            }
            high |= byte;
        }
        // Only a quote ends the string here. A backslash needs the full reader to resolve the
        // escape, a control character is not allowed in a JSON string, and npos means that the
        // line ended first.
        if (stop == std::string_view::npos || rest_[stop] != '"')
        {
            return false;
        }
        out = rest_.substr(0, stop);
        if ((high & HIGHS) != 0 && !checked && !common::utf8::is_valid(out))
        {
            return false;
        }
        // Skips the closing quote too. The rest is moved only on success, after `out` has been cut
        // from it.
        rest_.remove_prefix(stop + 1);
        return true;
    }

    // Plain decimal digits, no leading zero, up to `max`; a fraction or an
    // exponent is left to the full reader.
    bool number(std::uint64_t max, std::uint64_t& out)
    {
        // Nineteen digits always fit in 64 bits; the twentieth is checked.
        constexpr std::size_t SAFE_DIGITS = 19;
        std::size_t digits = 0;
        std::uint64_t value = 0;
        // Whole runs of eight digits first, while the value stays far from
        // overflowing; the rest go one at a time with the checks.
        if constexpr (std::endian::native == std::endian::little)
        {
            // At most two runs, so the value stays below 10^16 here. The 13 digits of
            // 1700000000000 take one run, 17000000; the next eight bytes are not all digits, and
            // the last five are added singly.
            for (; digits < 16 && digits + 8 <= rest_.size(); digits += 8)
            {
                std::uint64_t word = 0;
                std::memcpy(&word, rest_.data() + digits, sizeof(word));
                if (!eight_digits(word))
                {
                    break;
                }
                value = value * 100'000'000 + eight_digit_value(word);
            }
        }
        for (; digits < rest_.size(); ++digits)
        {
            // The unsigned subtraction wraps for characters below '0', so the one test against 9
            // refuses those on both sides of the digits.
            const auto digit = static_cast<std::uint64_t>(static_cast<unsigned char>(rest_[digits])) - '0';
            if (digit > 9)
            {
                break;
            }
            // The twentieth digit is tested before it is added. After 1844674407370955161 a 5
            // gives exactly the largest 64-bit value and passes, while a 6 would overflow and is
            // refused; a twenty-first digit is refused outright.
            if (digits >= SAFE_DIGITS &&
                (digits > SAFE_DIGITS || value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10))
            {
                return false;
            }
            value = value * 10 + digit;
        }
        // Refuses an empty run, a value over the caller's bound, and a leading zero: "0" reads,
        // "07" does not.
        if (digits == 0 || value > max || (digits > 1 && rest_[0] == '0'))
        {
            return false;
        }
        if (digits < rest_.size() && (rest_[digits] == '.' || rest_[digits] == 'e' || rest_[digits] == 'E'))
        {
            return false;
        }
        rest_.remove_prefix(digits);
        out = value;
        return true;
    }

    // A digit gives 0x30 from the first term and 0x03 from the second, together 0x33. The
    // character after '9' is 0x3A; adding 6 makes it 0x40, its nibble becomes 4 and the comparison
    // fails. A byte large enough to carry into its neighbour already fails by its own high nibble.
    static bool eight_digits(std::uint64_t word)
    {
        constexpr std::uint64_t NIBBLES = 0xF0F0'F0F0'F0F0'F0F0ULL;
        constexpr std::uint64_t THREES = 0x3333'3333'3333'3333ULL;
        // Every byte 0x30..0x39: high nibble 3, and adding 6 keeps it 3.
        return (((word & NIBBLES) | (((word + 0x0606'0606'0606'0606ULL) & NIBBLES) >> 4)) == THREES);
    }

    // Eight ASCII digits, the first in the lowest byte, as their value.
    static std::uint64_t eight_digit_value(std::uint64_t word)
    {
        word -= 0x3030'3030'3030'3030ULL;
        // Joins neighbouring digits: for "12345678" bytes 0, 2, 4 and 6 now hold 12, 34, 56 and
        // 78. The products below then sum in their upper half 12 * 1000000 + 56 * 100 and 34 *
        // 10000 + 78, which makes 12345678, and the final shift brings that down.
        word = (word * 10) + (word >> 8);
        return (((word & 0x0000'00FF'0000'00FFULL) * (100 + (1'000'000ULL << 32))) +
                (((word >> 16) & 0x0000'00FF'0000'00FFULL) * (1 + (10'000ULL << 32)))) >>
               32;
    }

    // What has not been consumed yet. A piece that fails may leave earlier pieces consumed, so a
    // `WrittenLine` serves for one `read`.
    std::string_view rest_;
};

std::optional<nlohmann::json> parse_line_json(std::string_view text)
{
    // Both limits come before the parser, so an over-long line costs nothing beyond the look at
    // its size and blanks.
    if (page::text::is_blank(text) || text.size() > MAX_CHAT_LINE_BYTES)
    {
        return std::nullopt;
    }
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::nullopt;
    }
    return std::move(*value);
}

nlohmann::ordered_json message_json(const ChatMessage& message)
{
    // The order of insertion is the order in the text, and `WrittenLine::read` depends on it.
    // False flags and absent values are left out, with the exception of "n", which is written as
    // null.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ch"] = channel_name(message.ch);
    out["ts"] = message.ts;
    if (message.stime)
    {
        out["stime"] = {(*message.stime)[0], (*message.stime)[1], (*message.stime)[2]};
    }
    out["n"] = message.n ? nlohmann::ordered_json(*message.n) : nlohmann::ordered_json(nullptr);
    out["msg"] = message.msg;
    if (message.self)
    {
        out["self"] = true;
    }
    if (!message.to.empty())
    {
        out["to"] = message.to;
    }
    if (message.sys)
    {
        out["sys"] = system_kind_name(*message.sys);
    }
    if (message.alert)
    {
        out["alert"] = true;
    }
    if (message.notice)
    {
        out["notice"] = true;
    }
    if (message.parts)
    {
        auto parts = nlohmann::ordered_json::array();
        for (const auto& part : *message.parts)
        {
            parts.push_back(msg_part_to_json(part));
        }
        out["parts"] = std::move(parts);
    }
    if (message.m)
    {
        out["m"] = true;
    }
    if (message.roll)
    {
        out["roll"] = *message.roll;
    }
    return out;
}

// Lines of `text` from the end: one carriage return before a line feed is
// dropped; a final line feed ends the last line, not an empty one.
template <class Visit>
void for_each_line_backwards(std::string_view text, Visit&& visit)
{
    // For "a\nb\n" the visits are "b" and then "a". Empty text still gives one visit, with an
    // empty line, so visitors have to cope with that.
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n')
    {
        --end;
    }
    while (true)
    {
        // With nothing left before `end` the search is skipped, which also keeps the null data
        // pointer of an empty view away from `memrchr`.
        const void* feed = end == 0 ? nullptr : ::memrchr(text.data(), '\n', end);
        const std::size_t begin =
            feed == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        // The visitor ends the walk by answering false; otherwise it ends with the line that
        // starts the text.
        if (!visit(line) || begin == 0)
        {
            return;
        }
        // Leaves out the line feed just found, which separates this line from the one before.
        end = begin - 1;
    }
}

// The full reader into a default `out`, left alone when the line does not read.
bool read_whole_line(std::string_view text, ChatMessage& out)
{
    auto value = parse_line_json(text);
    if (!value)
    {
        return false;
    }
    auto message = read_message(*value);
    if (!message)
    {
        return false;
    }
    out = std::move(*message);
    return true;
}

// `parse_chat_message` into a default `out`, left alone when the line does
// not read: the quick reader where it answers, else the full one.
bool read_line(std::string_view text, ChatMessage& out)
{
    WrittenFields fields;
    // The full reader refuses longer lines, so the size has to be tested here as well; otherwise
    // the quick reader would take lines that the full one does not.
    if (text.size() <= MAX_CHAT_LINE_BYTES && WrittenLine(text).read(fields))
    {
        fill_message(fields, out);
        return true;
    }
    return read_whole_line(text, out);
}

// What a `RecentChat` line holds.
namespace recent_flags
{
// With this flag `at` is an index into the whole messages, not a place in the kept text, and the
// other flags are not set.
constexpr std::uint16_t WHOLE = 1U << 0;
constexpr std::uint16_t STIME = 1U << 1;
constexpr std::uint16_t SENDER = 1U << 2;
constexpr std::uint16_t SYS = 1U << 3;
constexpr std::uint16_t ROLL = 1U << 4;
constexpr std::uint16_t SELF = 1U << 5;
constexpr std::uint16_t ALERT = 1U << 6;
constexpr std::uint16_t NOTICE = 1U << 7;
constexpr std::uint16_t MASKED = 1U << 8;
} // namespace recent_flags

// Reads of more lines than this take each line as the walk finds it.
constexpr std::size_t LONG_READ_LINES = 4096;

} // namespace

std::string_view channel_name(ChatChannel channel) noexcept
{
    // No range check: the value has to be one of the enumerators. The view points at constant text
    // and stays valid.
    return CHANNEL_NAMES[static_cast<std::size_t>(channel)];
}

std::optional<ChatChannel> channel_from_name(std::string_view name) noexcept
{
    // The comparison is exact, case included, and an unknown name gives none.
    const auto index = index_of(CHANNEL_NAMES, name);
    return index ? std::optional(static_cast<ChatChannel>(*index)) : std::nullopt;
}

std::string_view system_kind_name(SystemKind kind) noexcept
{
    return KIND_NAMES[static_cast<std::size_t>(kind)];
}

std::optional<SystemKind> system_kind_from_name(std::string_view name) noexcept
{
    const auto index = index_of(KIND_NAMES, name);
    return index ? std::optional(static_cast<SystemKind>(*index)) : std::nullopt;
}

std::optional<SystemKind> classify_system_line(std::string_view text)
{
    // Lower-cased once, so the phrases below have to be written in lower case to match. The first
    // test that matches decides, which makes their order part of the result: a text with both
    // "получили достижение" and "турнир" is an achievement.
    const std::string lower = page::names::lower_case(text);
    const std::string_view t = lower;
    if (contains(t, "получили достижение"))
    {
        return SystemKind::Achievement;
    }
    if (contains(t, "результат обыска бота"))
    {
        return SystemKind::Loot;
    }
    if (contains(t, "получено боевого опыта"))
    {
        return SystemKind::Experience;
    }
    // Stems instead of full words, so that different endings match; both have to occur.
    if (contains(t, "поврежд") && contains(t, "долговечн"))
    {
        return SystemKind::Durability;
    }
    if (contains(t, "вам передан") || contains(t, "вам сделан подарок"))
    {
        return SystemKind::Gift;
    }
    if (contains(t, "успешно продали предмет"))
    {
        return SystemKind::Numismatics;
    }
    // Stands before the advert phrases, so an order line that also contains "(dnv)" stays with the
    // market.
    if (contains(t, "nv/dnv") && contains(t, "заявка"))
    {
        return SystemKind::DnvMarket;
    }
    if (contains_any(t, {"(dnv)", "webmoney", "paymer", "дилер", "специальные акции", "википеди"}))
    {
        return SystemKind::Advert;
    }
    // The whole family is settled in this block: such a line that mentions, say, "нежить" ends as
    // a random event and does not reach the siege test below.
    if (contains(t, "случайное событие"))
    {
        if (contains(t, "напал на игрок"))
        {
            return SystemKind::Boss;
        }
        if (contains(t, "отпирающее заклинание"))
        {
            return SystemKind::UnlockSpell;
        }
        if (contains(t, "жертвенный камень"))
        {
            return SystemKind::SacrificialStone;
        }
        return SystemKind::RandomEvent;
    }
    if (contains(t, "задание доступно") && contains(t, "до 23:59 воскресень"))
    {
        return SystemKind::FridayBuff;
    }
    if (contains(t, "лотере"))
    {
        return SystemKind::Lottery;
    }
    if (contains(t, "ратуша"))
    {
        return SystemKind::TownHall;
    }
    if (contains_any(t, {"атакован", "атака на форпост", "мародер", "нежить", "дозорн"}))
    {
        return SystemKind::Siege;
    }
    if (contains(t, "биржа ресурсов") || contains(t, "торги на бирже"))
    {
        return SystemKind::Exchange;
    }
    if (contains(t, "сообщение из рынка"))
    {
        return SystemKind::Market;
    }
    if (contains(t, "лот «"))
    {
        return SystemKind::Auction;
    }
    if (contains(t, "турнир"))
    {
        return SystemKind::Tournament;
    }
    if (contains(t, "вход в лабиринт"))
    {
        return SystemKind::Labyrinth;
    }
    // The name table has kinds that no phrase here leads to, such as "craft" or "hunt"; a line of
    // that sort gets none.
    return std::nullopt;
}

nlohmann::ordered_json msg_part_to_json(const MsgPart& part)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (const auto* text = std::get_if<PartText>(&part))
    {
        out["t"] = "text";
        out["s"] = text->s;
    }
    else if (const auto* link = std::get_if<PartLink>(&part))
    {
        out["t"] = "link";
        out["text"] = link->text;
        out["href"] = link->href;
    }
    else if (const auto* player = std::get_if<PartPlayer>(&part))
    {
        out["t"] = "player";
        out["nick"] = player->nick;
    }
    else
    {
        const auto& until = std::get<PartUntil>(part);
        out["t"] = "until";
        // A null "at" stands for a limit without an end, and `msg_part_from_json` reads it back as
        // that.
        out["at"] = until.at ? nlohmann::ordered_json(*until.at) : nlohmann::ordered_json(nullptr);
    }
    return out;
}

std::optional<MsgPart> msg_part_from_json(const nlohmann::json& value)
{
    // Field values in the order of the variant's fields, from either form.
    const nlohmann::json* fields[2] = {nullptr, nullptr};
    std::string tag;
    // This table and the two below run in parallel, and `variant` indexes all three as well as the
    // switch at the end. The empty keys are fillers that `COUNTS` keeps from being looked up.
    constexpr std::string_view TAGS[] = {"text", "link", "player", "until"};
    constexpr std::string_view KEYS[4][2] = {{"s", ""}, {"text", "href"}, {"nick", ""}, {"at", ""}};
    constexpr std::size_t COUNTS[] = {1, 2, 1, 1};
    std::size_t variant = 0;
    auto find_tag = [&](const nlohmann::json& t) -> bool {
        if (!t.is_string())
        {
            return false;
        }
        for (std::size_t i = 0; i < 4; ++i)
        {
            if (TAGS[i] == t.get_ref<const std::string&>())
            {
                variant = i;
                return true;
            }
        }
        return false;
    };
    if (value.is_object())
    {
        const auto t = value.find("t");
        // `find_tag` also sets `variant`, so it has to run before `COUNTS` or `KEYS` is indexed
        // with it.
        if (t == value.end() || !find_tag(*t))
        {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < COUNTS[variant]; ++i)
        {
            const auto field = value.find(std::string(KEYS[variant][i]));
            // The pointers refer into `value`, nothing is copied yet. A missing key stays null:
            // the text fields refuse that, while the limit takes it as having no end.
            fields[i] = field == value.end() ? nullptr : &*field;
        }
    }
    else if (value.is_array())
    {
        // The conditions are tested from left to right, so the length is compared with the variant
        // just found: ["link", text, href] needs 2 + 1 elements. A limit without an end still
        // needs its second element here, as null.
        if (value.empty() || !find_tag(value[0]) || value.size() != COUNTS[variant] + 1)
        {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < COUNTS[variant]; ++i)
        {
            fields[i] = &value[i + 1];
        }
    }
    else
    {
        return std::nullopt;
    }
    auto text_at = [&](std::size_t i) -> std::optional<std::string> {
        if (fields[i] == nullptr || !fields[i]->is_string())
        {
            return std::nullopt;
        }
        return fields[i]->get<std::string>();
    };
    switch (variant)
    {
        case 0:
        {
            auto s = text_at(0);
            return s ? std::optional<MsgPart>(PartText{std::move(*s)}) : std::nullopt;
        }
        case 1:
        {
            auto text = text_at(0);
            auto href = text_at(1);
            if (!text || !href)
            {
                return std::nullopt;
            }
            return PartLink{std::move(*text), std::move(*href)};
        }
        case 2:
        {
            auto nick = text_at(0);
            return nick ? std::optional<MsgPart>(PartPlayer{std::move(*nick)}) : std::nullopt;
        }
        default:
        {
            if (fields[0] == nullptr || fields[0]->is_null())
            {
                return PartUntil{};
            }
            auto at = rr::read_integer<std::uint64_t>(*fields[0]);
            if (!at)
            {
                return std::nullopt;
            }
            return PartUntil{*at};
        }
    }
}

void bound_line_text(ChatMessage& message)
{
    // Fewer bytes than units cannot pass the bound.
    if (message.msg.size() <= MAX_LINE_TEXT_UNITS)
    {
        return;
    }
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < message.msg.size())
    {
        std::size_t after = pos;
        const char32_t c = common::utf8::next(message.msg, after);
        // Counts UTF-16 units: a character above 0xFFFF takes two there, and each other one takes
        // a single unit.
        units += c > 0xFFFF ? 2 : 1;
        if (units > MAX_LINE_TEXT_UNITS)
        {
            // `pos` is still the start of the character that went over, so the cut does not split
            // it. A two-unit character with room for just one unit is dropped entirely.
            message.msg.resize(pos);
            return;
        }
        pos = after;
    }
}

std::string chat_message_to_json(const ChatMessage& message)
{
    // The -1 gives compact output without white space, and `false` leaves letters outside ASCII as
    // they are instead of escaping them; the quick reader needs both. With `replace`, ill-formed
    // UTF-8 becomes a replacement character, where the default handler would throw.
    return message_json(message).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json chat_message_to_value(const ChatMessage& message)
{
    return common::json_order::sorted_text_replaced(message_json(message));
}

std::optional<ChatMessage> parse_chat_message(std::string_view text)
{
    std::optional<ChatMessage> out(std::in_place);
    if (!read_line(text, *out))
    {
        return std::nullopt;
    }
    return out;
}

std::optional<std::uint64_t> parse_stamp(std::string_view text)
{
    auto value = parse_line_json(text);
    if (!value)
    {
        return std::nullopt;
    }
    // Naming just one field makes the others unknown keys, which are ignored. So {"ts":5} gives 5
    // here, although it is no complete message to `parse_chat_message`.
    constexpr std::string_view STAMP_FIELDS[] = {"ts"};
    auto record = rr::Record::open(*value, STAMP_FIELDS);
    if (!record)
    {
        return std::nullopt;
    }
    const auto ts = record->required("ts", rr::read_integer<std::uint64_t>);
    auto done = record->finish(ts);
    return done ? std::optional(*done) : std::nullopt;
}

void apply_system_line_rule(ChatMessage& message)
{
    if (message.ch == ChatChannel::System && !message.n)
    {
        // Overwrites a stored kind, also with none, so lines written earlier follow the present
        // phrases. Lines of other channels, or with a sender, keep what they carry.
        message.sys = classify_system_line(message.msg);
    }
}

ChatMessage RecentChat::message(std::size_t index) const
{
    const Line& line = record(index);
    // Has to be tested first, because for such a record `at` means something different from what
    // the code below takes it for.
    if ((line.flags & recent_flags::WHOLE) != 0)
    {
        return whole_[line.at];
    }
    ChatMessage out;
    out.ch = line.ch;
    out.ts = line.ts;
    if ((line.flags & recent_flags::STIME) != 0)
    {
        out.stime = line.stime;
    }
    if ((line.flags & recent_flags::SENDER) != 0)
    {
        // The sender was copied together with the text and begins `n_back` bytes before it, in the
        // same block, so stepping back from the text is enough.
        out.n.emplace(text_at(line.at) - line.n_back, line.n_size);
    }
    out.msg.assign(text_at(line.at), line.msg_size);
    out.self = (line.flags & recent_flags::SELF) != 0;
    if ((line.flags & recent_flags::SYS) != 0)
    {
        out.sys = line.sys;
    }
    out.alert = (line.flags & recent_flags::ALERT) != 0;
    out.notice = (line.flags & recent_flags::NOTICE) != 0;
    out.m = (line.flags & recent_flags::MASKED) != 0;
    if ((line.flags & recent_flags::ROLL) != 0)
    {
        out.roll = line.roll;
    }
    return out;
}

std::vector<ChatMessage> RecentChat::messages() const
{
    std::vector<ChatMessage> out;
    out.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i)
    {
        out.push_back(message(i));
    }
    return out;
}

std::size_t RecentChat::keep_text(const char* from, std::size_t size)
{
    // A piece never spans two blocks; a line is far shorter than a block.
    static_assert(MAX_CHAT_LINE_BYTES < TEXT_BLOCK);
    if (texts_.empty() || texts_.back().size() + size > TEXT_BLOCK)
    {
        // The expected rest of the text sets the capacity, but no less than this piece and no more
        // than a block. `clamp` needs its lower bound not to exceed the upper one, which holds
        // because a piece is part of a line.
        texts_.emplace_back().reserve(std::clamp(text_expected_, size, TEXT_BLOCK));
    }
    std::string& block = texts_.back();
    // One number holds both block and offset: a piece put after 100 bytes of the third block gets
    // 2 * TEXT_BLOCK + 100. Being no pointer, it stays good when a block or the list of blocks is
    // reallocated.
    const std::size_t at = (texts_.size() - 1) * TEXT_BLOCK + block.size();
    block.append(from, size);
    text_bytes_ += size;
    // Stops at 0 once more has come than was expected; the next block then reserves just its first
    // piece.
    text_expected_ = text_expected_ > size ? text_expected_ - size : 0;
    return at;
}

RecentChat recent_chat_per_channel(std::string_view text, std::size_t per_channel)
{
    RecentChat out;
    if (per_channel == 0)
    {
        return out;
    }
    std::size_t total = std::numeric_limits<std::size_t>::max();
    // Dividing first avoids an overflow in the product; for a larger `per_channel` the total stays
    // at the maximum, which is as good as no limit.
    if (per_channel <= total / GAME_CHANNEL_COUNT)
    {
        total = per_channel * GAME_CHANNEL_COUNT;
    }
    // Up to a few thousand lines the records go straight into their places,
    // from the back: a first walk, which reads nothing, bounds how many can
    // be taken, so that none is moved while the list grows or turned around
    // afterwards. A longer read would walk the text twice, from memory both
    // times: it reads each line as the walk finds it and keeps the records
    // newest first.
    const bool long_read = total > LONG_READ_LINES;
    std::vector<std::string_view> lines;
    if (!long_read)
    {
        for_each_line_backwards(text, [&](std::string_view line) {
            lines.push_back(line);
            return lines.size() < total;
        });
        if (lines.empty())
        {
            return out;
        }
        out.lines_.resize(lines.size());
        // The newest line is in front and the oldest at the back, so this is the span in bytes
        // from the start of the oldest to the end of the newest.
        out.text_expected_ =
            static_cast<std::size_t>(lines.front().data() + lines.front().size() - lines.back().data());
    }
    else
    {
        out.newest_first_ = true;
        out.lines_.reserve(LONG_READ_LINES);
    }
    // The number of records that may still be taken. In a short read it is also one past the slot
    // to fill next, so the slots fill from the back and the oldest line ends up first.
    std::size_t room = long_read ? total : lines.size();
    std::array<std::size_t, CHANNEL_COUNT> counts{};
    // To be called only for a line that is really kept, and before `room` is counted down.
    const auto slot = [&](std::string_view line) -> RecentChat::Line& {
        if (!long_read)
        {
            return out.lines_[room - 1];
        }
        if (out.lines_.size() == LONG_READ_LINES)
        {
            // The lines so far tell what the rest of the text holds.
            const auto read = static_cast<double>(text.data() + text.size() - line.data());
            const auto left = static_cast<double>(line.data() - text.data());
            // Projects the density so far onto the unread text, with a sixteenth added. If three
            // times as much is left as was read, that is 4096 * 3 * 1.0625 = 13056 more lines,
            // capped by what may still be taken. It only sizes reservations, so a poor estimate
            // costs memory or a reallocation, not lines.
            const double lines_left = std::min(
                left * static_cast<double>(LONG_READ_LINES) / read * 1.0625,
                static_cast<double>(total - LONG_READ_LINES));
            const double bytes_per_line = static_cast<double>(out.text_bytes_) / static_cast<double>(LONG_READ_LINES);
            out.lines_.reserve(LONG_READ_LINES + static_cast<std::size_t>(lines_left));
            out.text_expected_ = static_cast<std::size_t>(lines_left * bytes_per_line);
        }
        return out.lines_.emplace_back();
    };
    const auto take = [&](std::string_view line) {
        WrittenFields fields;
        if (line.size() <= MAX_CHAT_LINE_BYTES && WrittenLine(line).read(fields))
        {
            auto& count = counts[static_cast<std::size_t>(fields.ch)];
            // Tested before anything is classified or copied, so a line of a full channel costs
            // only its reading. The walk goes on, because other channels may still have room.
            if (count >= per_channel)
            {
                return true;
            }
            ++count;
            // The rule of `apply_system_line_rule`, repeated on the raw fields; the two have to
            // change together, or a line's kind would depend on which reader took it.
            if (fields.ch == ChatChannel::System && !fields.has_n)
            {
                const auto kind = classify_system_line(fields.msg);
                fields.has_sys = kind.has_value();
                // The fallback is only a filler: with `has_sys` false the flag stays unset and
                // `message` does not read the kind.
                fields.sys = kind.value_or(SystemKind::Achievement);
            }
            auto& kept = slot(line);
            kept.ts = fields.ts;
            // The sender comes before the text in the line: both go in one
            // copy, with what stands between them.
            const char* from = fields.has_n ? fields.n.data() : fields.msg.data();
            // For a sender "Ann" and the text "hi" the copy is Ann","msg":"hi, 14 bytes. `at`
            // points at "hi", `n_back` is 12, `n_size` 3 and `msg_size` 2. Without a sender the
            // copy starts at the text and `n_back` is 0.
            kept.at = out.keep_text(from, static_cast<std::size_t>(fields.msg.data() + fields.msg.size() - from)) +
                      static_cast<std::size_t>(fields.msg.data() - from);
            kept.n_back = static_cast<std::uint32_t>(fields.msg.data() - from);
            kept.n_size = fields.has_n ? static_cast<std::uint32_t>(fields.n.size()) : 0;
            kept.msg_size = static_cast<std::uint32_t>(fields.msg.size());
            kept.stime = fields.stime;
            kept.ch = fields.ch;
            kept.sys = fields.sys;
            kept.roll = fields.roll;
            kept.flags = static_cast<std::uint16_t>(
                (fields.has_stime ? recent_flags::STIME : 0) | (fields.has_n ? recent_flags::SENDER : 0) |
                (fields.has_sys ? recent_flags::SYS : 0) | (fields.has_roll ? recent_flags::ROLL : 0) |
                (fields.self ? recent_flags::SELF : 0) | (fields.alert ? recent_flags::ALERT : 0) |
                (fields.notice ? recent_flags::NOTICE : 0) | (fields.m ? recent_flags::MASKED : 0));
        }
        else
        {
            ChatMessage message;
            if (!read_whole_line(line, message))
            {
                return true;
            }
            auto& count = counts[static_cast<std::size_t>(message.ch)];
            if (count >= per_channel)
            {
                return true;
            }
            ++count;
            apply_system_line_rule(message);
            auto& kept = slot(line);
            kept = RecentChat::Line{};
            kept.ts = message.ts;
            // Read before the message is appended, when the size is still the index it is going to
            // have.
            kept.at = out.whole_.size();
            kept.ch = message.ch;
            kept.flags = recent_flags::WHOLE;
            out.whole_.push_back(std::move(message));
        }
        // False once the last free place is taken, which ends either walk.
        return --room > 0;
    };
    if (long_read)
    {
        for_each_line_backwards(text, take);
        return out;
    }
    bool more = true;
    for (std::size_t i = 0; i < lines.size() && more; ++i)
    {
        more = take(lines[i]);
    }
    // Collected lines that did not read or were over their channel's count have left places free,
    // so the walk goes on into older text. The cut ends with the line feed before the oldest
    // collected line, and the walk takes that as the end of a line, not as an empty one.
    if (more && lines.back().data() > text.data())
    {
        for_each_line_backwards(text.substr(0, static_cast<std::size_t>(lines.back().data() - text.data())), take);
    }
    // Lines that did not read or were dropped leave room at the front.
    out.lines_.erase(out.lines_.begin(), out.lines_.begin() + static_cast<std::ptrdiff_t>(room));
    return out;
}

std::vector<std::pair<std::uint32_t, ChatMessage>> read_history_messages(
    std::string_view text,
    std::uint32_t start,
    std::size_t limit,
    bool skip_masked)
{
    std::vector<std::pair<std::uint32_t, ChatMessage>> out;
    if (limit == 0)
    {
        return out;
    }
    std::uint32_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size() && out.size() < limit)
    {
        const auto feed = text.find('\n', pos);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(pos, end - pos);
        pos = feed == std::string_view::npos ? text.size() : feed + 1;
        const std::uint32_t this_line = number++;
        if (this_line < start)
        {
            continue;
        }
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        auto message = parse_chat_message(line);
        if (!message)
        {
            continue;
        }
        apply_system_line_rule(*message);
        // A masked line left out here does not count towards `limit`, so the read goes on until
        // enough others are found or the text ends.
        if (skip_masked && message->m)
        {
            continue;
        }
        out.emplace_back(this_line, std::move(*message));
    }
    return out;
}

} // namespace ruzad_ived::plugins::chat::message
