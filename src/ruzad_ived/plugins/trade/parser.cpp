/*
 * Reads trade records out of system chat lines, with amounts held as whole thousandths. The kind
 * of the system message selects one of four readers, each of which looks for fixed Russian phrases
 * and gives nothing when a required part is missing. read_trade_line then adds source and time,
 * and parse_trade_lines sorts a batch into entries and unread trade lines. The readers share the
 * amount parsers, so a change in how numbers are read affects all sources.
 */
#include "ruzad_ived/plugins/trade/parser.hpp"

#include <limits>
#include <string>

#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"
#include "ruzad_ived/plugins/chat/parser.hpp"

namespace ruzad_ived::plugins::trade::parser
{

// Reads the number at the start of the text and ignores what follows it: "12,5 шт" gives 12500 and
// ".5" gives 500. Text that does not start with a digit, point or comma gives none, as does a lone
// point.
std::optional<std::uint64_t> parse_milli_amount(std::string_view text)
{
    std::string run;
    for (const char c : page::text::trim(text))
    {
        const char d = c == ',' ? '.' : c;
        if ((d < '0' || d > '9') && d != '.')
        {
            break;
        }
        run += d;
    }
    const auto point = run.find('.');
    // Without a point, find gives npos and substr takes the whole run. Both views look into run,
    // which must stay unchanged from here on.
    const std::string_view whole = std::string_view(run).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view() : std::string_view(run).substr(point + 1);
    if (whole.empty() && fraction.empty())
    {
        return std::nullopt;
    }
    // More than three decimals are refused rather than rounded, so "1.2345" gives none. The search
    // for a point catches a second one, as in "1.2.3".
    if (fraction.size() > 3 || fraction.find('.') != std::string_view::npos)
    {
        return std::nullopt;
    }
    // The largest whole part that can still be multiplied by 1000 in 64 bits.
    constexpr std::uint64_t MAX_WHOLE = std::numeric_limits<std::uint64_t>::max() / 1000;
    std::uint64_t whole_value = 0;
    if (!whole.empty())
    {
        const auto read = page::text::parse_decimal(whole, MAX_WHOLE);
        if (!read)
        {
            return std::nullopt;
        }
        whole_value = *read;
    }
    std::uint64_t milli = 0;
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Missing decimals count as zeros, which scales the fraction to thousandths: "5" goes
        // through 5 and 50 to 500.
        milli = milli * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
    }
    std::uint64_t result = 0;
    // At the largest whole part the product fits but the sum may not: 18446744073709551 with .615
    // is the last value that does, and .616 gives none.
    if (__builtin_add_overflow(whole_value * 1000, milli, &result))
    {
        return std::nullopt;
    }
    return result;
}

// Finds the first "NV" and walks back over digits, points and blanks to where the number begins,
// so "за 1 250.5 NV" gives 1250500. No marker, or no number before it, gives none.
std::optional<std::uint64_t> parse_nv_amount(std::string_view text)
{
    const auto nv = text.find("NV");
    if (nv == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::size_t begin = nv;
    while (begin > 0)
    {
        std::size_t start = 0;
        // Steps by whole UTF-8 characters, since a blank may take several bytes and Cyrillic text
        // can stand right before the number.
        const char32_t c = common::utf8::previous(text, begin, start);
        if (!((c >= '0' && c <= '9') || c == '.' || page::text::is_white_space(c)))
        {
            break;
        }
        begin = start;
    }
    std::string number;
    std::size_t pos = begin;
    while (pos < nv)
    {
        const std::size_t at = pos;
        const char32_t c = common::utf8::next(text, pos);
        if (!page::text::is_white_space(c))
        {
            number += text.substr(at, pos - at);
        }
    }
    return parse_milli_amount(number);
}

// Answers the trimmed text between the marks and the rest after the closing one. The name is a
// copy, but the rest is a view into the caller's text and must not outlive it. The name may be
// empty, which the caller has to check.
std::optional<std::pair<std::string, std::string_view>> take_delimited(std::string_view text, std::string_view open)
{
    // Only « has a separate closing mark; any other mark, such as a straight quote, closes itself.
    const std::string_view close = open == "«" ? std::string_view("»") : open;
    const auto from = text.find(open);
    if (from == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto inner = from + open.size();
    const auto to = text.find(close, inner);
    if (to == std::string_view::npos)
    {
        return std::nullopt;
    }
    return std::pair{std::string(page::text::trim(text.substr(inner, to - inner))), text.substr(to + close.size())};
}

std::string_view trade_kind_name(TradeKind kind) noexcept
{
    return kind == TradeKind::Sell ? "sell" : "buy";
}

std::string_view trade_source_name(TradeSource source) noexcept
{
    // Indexed by the enum value, so the order must follow TradeSource; the same holds for the log
    // names below.
    constexpr std::string_view NAMES[] = {"exchange", "market", "auction", "numismatics"};
    return NAMES[static_cast<std::size_t>(source)];
}

std::string_view trade_source_log_name(TradeSource source) noexcept
{
    constexpr std::string_view NAMES[] = {"Exchange", "Market", "Auction", "Numismatics"};
    return NAMES[static_cast<std::size_t>(source)];
}

nlohmann::ordered_json trade_entry_to_json(const TradeEntry& entry)
{
    // ordered_json keeps the keys in the order of insertion, so the order of these assignments is
    // the order in the output.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ts_ms"] = entry.ts_ms;
    out["source"] = trade_source_name(entry.source);
    out["kind"] = trade_kind_name(entry.kind);
    out["name"] = entry.name;
    out["milli_nv"] = entry.milli_nv;
    out["milli_amount"] = entry.milli_amount;
    return out;
}

// None marks a line that is no trade at all. parse_trade_lines relies on this to tell it from a
// trade line that could not be read.
std::optional<TradeSource> trade_source_of(chat::message::SystemKind kind) noexcept
{
    using chat::message::SystemKind;
    switch (kind)
    {
        case SystemKind::Exchange:
            return TradeSource::Exchange;
        case SystemKind::Market:
            return TradeSource::Market;
        case SystemKind::Auction:
            return TradeSource::Auction;
        case SystemKind::Numismatics:
            return TradeSource::Numismatics;
        default:
            return std::nullopt;
    }
}

namespace
{

using chat::parser::text_between;

// Leaves source and ts_ms unset; read_trade_line fills them in after the reader has succeeded.
TradeEntry entry_of(std::string_view name, std::uint64_t milli_nv, std::uint64_t milli_amount, TradeKind kind)
{
    TradeEntry out;
    out.name = std::string(name);
    out.milli_nv = milli_nv;
    out.milli_amount = milli_amount;
    out.kind = kind;
    return out;
}

// A missing marker gives an empty view, which the amount parsers turn into none, so callers need
// no separate check for it.
std::string_view after_first(std::string_view text, std::string_view marker)
{
    const auto at = text.find(marker);
    return at == std::string_view::npos ? std::string_view() : text.substr(at + marker.size());
}

bool contains(std::string_view text, std::string_view marker)
{
    return text.find(marker) != std::string_view::npos;
}

// The leading amount with the blanks between its digits dropped, as the
// market writes "1 250".
std::optional<std::uint64_t> spaced_amount(std::string_view text)
{
    text = page::text::trim_start(text);
    std::string number;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const std::size_t at = pos;
        const char32_t c = common::utf8::next(text, pos);
        if (page::text::is_white_space(c))
        {
            continue;
        }
        // Blanks were skipped above, so the number ends at the first other character: "1 250 NV"
        // is collected as "1250" and gives 1250000.
        if (!((c >= '0' && c <= '9') || c == '.' || c == ','))
        {
            break;
        }
        number += text.substr(at, pos - at);
    }
    return parse_milli_amount(number);
}

std::optional<TradeEntry> read_exchange(std::string_view text)
{
    // The word "купили" decides for a purchase. If its parts are incomplete, the line is given up
    // and not tried as a sale.
    if (contains(text, "купили"))
    {
        const auto nv = parse_nv_amount(text);
        const auto amount = parse_milli_amount(after_first(text, "купили"));
        const auto between = text_between(text, "на ресурс ", "удовлетвор");
        if (!nv || !amount || !between)
        {
            return std::nullopt;
        }
        std::string_view name = page::text::trim(*between);
        // The marker "удовлетвор" leaves the adverb before it attached to the name: "Руда
        // частично" has to become "Руда", or one resource would appear under several names.
        if (name.ends_with(" частично"))
        {
            name.remove_suffix(std::string_view(" частично").size());
        }
        else if (name.ends_with(" полностью"))
        {
            name.remove_suffix(std::string_view(" полностью").size());
        }
        name = page::text::trim(name);
        if (name.empty())
        {
            return std::nullopt;
        }
        return entry_of(name, *nv, *amount, TradeKind::Buy);
    }
    const auto earned = text.find("заработали");
    if (earned == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto nv = parse_nv_amount(text);
    // A sale is read backwards from "заработали": the last bracket pair before it holds the
    // amount, and the name stands between the last "ресурс" and that bracket. "ресурса Руда
    // (12.5)" gives the name "Руда" and 12500.
    const std::string_view before = text.substr(0, earned);
    const auto open = before.rfind('(');
    if (!nv || open == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto close = before.find(')', open + 1);
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto amount = parse_milli_amount(before.substr(open + 1, close - open - 1));
    const auto word = before.substr(0, open).rfind("ресурс");
    if (!amount || word == std::string_view::npos)
    {
        return std::nullopt;
    }
    // Searching for the next blank skips the case ending of the word, as in "ресурса". A blank
    // only after the bracket means that no name stands between them.
    const auto blank = before.find(' ', word);
    if (blank == std::string_view::npos || blank > open)
    {
        return std::nullopt;
    }
    const std::string_view name = page::text::trim(before.substr(blank, open - blank));
    if (name.empty())
    {
        return std::nullopt;
    }
    return entry_of(name, *nv, *amount, TradeKind::Sell);
}

std::optional<TradeEntry> read_market(std::string_view text)
{
    const auto between = text_between(text, "купили ", " за ");
    // Someone else bought and the reader of the line received the money, so the words "купили" and
    // "получили" together make a sale.
    if (!between || page::text::trim(*between).empty() || !contains(text, "получили "))
    {
        return std::nullopt;
    }
    const auto nv = spaced_amount(after_first(text, "получили "));
    if (!nv)
    {
        return std::nullopt;
    }
    // The quantity is not read from market lines and stays 0, which also holds for the auction.
    return entry_of(page::text::trim(*between), *nv, 0, TradeKind::Sell);
}

std::optional<TradeEntry> read_auction(std::string_view text)
{
    if (!contains(text, "куплен"))
    {
        return std::nullopt;
    }
    // The guillemets delimit the lot's name, so words of the sentence around it cannot get into
    // the name.
    const auto between = text_between(text, "лот «", "»");
    if (!between || page::text::trim(*between).empty() || !contains(text, "зачислено "))
    {
        return std::nullopt;
    }
    const auto nv = parse_nv_amount(after_first(text, "зачислено "));
    if (!nv)
    {
        return std::nullopt;
    }
    return entry_of(page::text::trim(*between), *nv, 0, TradeKind::Sell);
}

std::optional<TradeEntry> read_numismatics(std::string_view text)
{
    constexpr std::string_view SOLD = "успешно продали предмет";
    if (!contains(text, SOLD))
    {
        return std::nullopt;
    }
    const std::string_view after = after_first(text, SOLD);
    // Straight quotes are tried first and guillemets only if no pair of them follows the phrase.
    auto named = take_delimited(after, "\"");
    if (!named)
    {
        named = take_delimited(after, "«");
    }
    if (!named || named->first.empty() || !contains(text, "Сумма в "))
    {
        return std::nullopt;
    }
    const auto nv = parse_nv_amount(after_first(text, "Сумма в "));
    if (!nv)
    {
        return std::nullopt;
    }
    // Searches only the text after the name, so a "(x" inside the name is not taken for the count.
    // The second attempt looks for the Cyrillic letter, which looks the same but has other bytes.
    auto count = text_between(named->second, "(x", ")");
    if (!count)
    {
        count = text_between(named->second, "(х", ")");
    }
    const auto amount = count ? parse_milli_amount(*count) : std::nullopt;
    // A missing or unreadable count stands for one piece, 1000 in thousandths; "(x3)" gives 3000.
    return entry_of(named->first, *nv, amount.value_or(1000), TradeKind::Sell);
}

} // namespace

std::optional<TradeEntry> read_trade_line(
    const chat::message::ChatMessage& message,
    std::optional<std::uint64_t> server_now)
{
    // The source comes from the message's system kind alone, so an ordinary chat line that quotes
    // the same phrases is never read as a trade.
    const auto source = message.sys ? trade_source_of(*message.sys) : std::nullopt;
    if (!source)
    {
        return std::nullopt;
    }
    std::optional<TradeEntry> entry;
    switch (*source)
    {
        case TradeSource::Exchange:
            entry = read_exchange(message.msg);
            break;
        case TradeSource::Market:
            entry = read_market(message.msg);
            break;
        case TradeSource::Auction:
            entry = read_auction(message.msg);
            break;
        case TradeSource::Numismatics:
            entry = read_numismatics(message.msg);
            break;
    }
    // The time is worked out only for a line that was read; server_now is passed on to
    // dated_line_ms for that.
    if (entry)
    {
        entry->source = *source;
        entry->ts_ms = chat::line::dated_line_ms(message.ts, message.stime, server_now);
    }
    return entry;
}

// Entries and unread lines each keep the order of the messages. Messages without a trade source
// appear in neither list.
TradeLines parse_trade_lines(
    std::span<const chat::message::ChatMessage> messages,
    std::optional<std::uint64_t> server_now)
{
    TradeLines out;
    for (const auto& message : messages)
    {
        if (auto entry = read_trade_line(message, server_now))
        {
            out.entries.push_back(std::move(*entry));
        }
        else if (const auto source = message.sys ? trade_source_of(*message.sys) : std::nullopt)
        {
            out.unread.emplace_back(*source, message.msg);
        }
    }
    return out;
}

} // namespace ruzad_ived::plugins::trade::parser
