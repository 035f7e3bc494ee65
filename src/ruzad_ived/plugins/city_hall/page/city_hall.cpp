/*
 * Turns the city hall feed into a CityHallFeed without keeping any state between calls.
 * parse_city_hall_orders decodes the raw bytes and passes the text to parse_city_hall_text, which
 * takes the first non-blank line as the header and sorts the later lines by the word before their
 * first bar. A bad header ends the parse with an error, while a bad record is dropped alone. The
 * record readers return an empty optional for such a record, and the strings they keep are copies,
 * so the feed outlives the text it was read from.
 */
#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"

#include <array>
#include <cmath>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::city_hall::page::city_hall
{

namespace
{

// Three hours of 3,600,000 ms. The offset is fixed, so no daylight saving rule applies to any
// date.
constexpr std::int64_t MOSCOW_OFFSET_MS = 10'800'000;

// Puts back the separators that splitting took out of a name. Covers pieces from `from` up to but
// not including `to`, which must not exceed the size; an empty range gives an empty string.
std::string join(const std::vector<std::string_view>& pieces, std::size_t from, std::size_t to, char separator)
{
    std::string out;
    for (std::size_t i = from; i < to; ++i)
    {
        if (i > from)
        {
            out += separator;
        }
        out += pieces[i];
    }
    return out;
}

std::optional<std::uint64_t> plus_number(std::string_view text, std::uint64_t max)
{
    return ruzad_ived::page::json_fields::parse_plus_decimal(text, max);
}

// Finite and not negative.
std::optional<double> count_of(std::string_view text)
{
    const auto value = ruzad_ived::page::json_fields::parse_float(ruzad_ived::page::text::trim(text));
    // NaN compares false with `< 0`, so the isfinite test is what rejects it.
    if (!value || !std::isfinite(*value) || *value < 0)
    {
        return std::nullopt;
    }
    return value;
}

// Folds only A to Z, independent of the locale; the bytes of Cyrillic letters must match exactly.
bool equals_ascii_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
        {
            return false;
        }
    }
    return true;
}

bool leap_year(std::int64_t year)
{
    // Within the accepted years, 2000 is a leap year by the 400 rule and 2100 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the civil date.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. For 1 May it is (153 * 2 + 2) / 5 + 1 - 1 = 61, the
    // days of March and April.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 shifts the count so that 1970-01-01 gives 0.
    return era * 146097 + doe - 719468;
}

std::optional<CityHallOrder> read_order(std::string_view text)
{
    const auto fields = ruzad_ived::page::text::split(text, ',');
    const std::size_t n = fields.size();
    // Kind, id, name, image and two counts make six. With fewer, the indexes taken from the end
    // would run into the leading fields.
    if (n < 6)
    {
        return std::nullopt;
    }
    const auto id = plus_number(ruzad_ived::page::text::trim(fields[1]), 0xFFFF'FFFFU);
    // A name may itself contain commas, so the last three fields are taken from the end and the
    // rest is the name. In "res,7,Oak, dry,oak.gif,3,10" n is 7, fields 2 and 3 join to "Oak,
    // dry", and field 4 is the image.
    std::string name(ruzad_ived::page::text::trim(join(fields, 2, n - 3, ',')));
    std::string img(ruzad_ived::page::text::trim(fields[n - 3]));
    const auto delivered = count_of(fields[n - 2]);
    const auto required = count_of(fields[n - 1]);
    if (!id || name.empty() || img.empty() || !delivered || !required)
    {
        return std::nullopt;
    }
    return CityHallOrder{
        .kind = parse_goods_kind(fields[0]),
        .id = static_cast<std::uint32_t>(*id),
        .name = std::move(name),
        .img = std::move(img),
        .delivered = *delivered,
        .required = *required,
    };
}

std::optional<CityHallStoreItem> read_store_item(std::string_view text)
{
    const auto fields = ruzad_ived::page::text::split(text, '|');
    const std::size_t n = fields.size();
    if (n < 4)
    {
        return std::nullopt;
    }
    // As with orders, the name takes up any extra separators: "item|A|B|a.gif|2" has n = 5 and
    // gives the name "A|B".
    std::string name(ruzad_ived::page::text::trim(join(fields, 1, n - 2, '|')));
    std::string img(ruzad_ived::page::text::trim(fields[n - 2]));
    const auto qty = count_of(fields[n - 1]);
    if (name.empty() || img.empty() || !qty)
    {
        return std::nullopt;
    }
    return CityHallStoreItem{
        .kind = parse_goods_kind(fields[0]),
        .name = std::move(name),
        .img = std::move(img),
        .qty = *qty,
    };
}

} // namespace

// The view of an Other word points into this object and must not outlive it; the two known words
// are literals.
std::string_view GoodsKind::text() const noexcept
{
    switch (variant_)
    {
        case Variant::Item:
            return "item";
        case Variant::Resource:
            return "resource";
        case Variant::Other:
            break;
    }
    return other_;
}

std::string_view feed_error_text(CityHallFeedError error) noexcept
{
    switch (error)
    {
        case CityHallFeedError::EmptyFeed:
            return "empty feed";
        case CityHallFeedError::MalformedHeaderLine:
            return "malformed header line";
        case CityHallFeedError::MalformedPeriodStamp:
            break;
    }
    return "malformed period stamp";
}

std::expected<CityHallFeed, CityHallFeedError> parse_city_hall_orders(std::string_view bytes)
{
    // The decoded text is a temporary that lasts until the call returns, which is enough because
    // the feed holds no views into it.
    return parse_city_hall_text(ruzad_ived::page::text::decode_cp1251(bytes));
}

std::expected<CityHallFeed, CityHallFeedError> parse_city_hall_text(std::string_view decoded)
{
    std::vector<std::string_view> lines;
    for (const std::string_view line : ruzad_ived::page::text::split(decoded, '\n'))
    {
        if (const auto trimmed = ruzad_ived::page::text::trim(line); !trimmed.empty())
        {
            lines.push_back(trimmed);
        }
    }
    if (lines.empty())
    {
        return std::unexpected(CityHallFeedError::EmptyFeed);
    }
    const auto header = ruzad_ived::page::text::split(lines.front(), '|');
    // The limit of 255 matches the narrowing to std::uint8_t below. Reading header[0] before the
    // size check relies on split giving at least one piece. Header fields after the third are
    // ignored.
    const auto city = plus_number(header[0], 255);
    if (header.size() < 3 || !city)
    {
        return std::unexpected(CityHallFeedError::MalformedHeaderLine);
    }
    const auto start = parse_game_datetime(header[1]);
    const auto end = parse_game_datetime(header[2]);
    if (!start || !end)
    {
        return std::unexpected(CityHallFeedError::MalformedPeriodStamp);
    }
    CityHallFeed feed;
    feed.city = static_cast<std::uint8_t>(*city);
    feed.start_ms = *start;
    feed.end_ms = *end;
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        // Lines without a bar, and lines of any other kind, are passed over. The kind must match
        // in exact case, unlike the goods words.
        const auto bar = lines[i].find('|');
        if (bar == std::string_view::npos)
        {
            continue;
        }
        const std::string_view kind = ruzad_ived::page::text::trim(lines[i].substr(0, bar));
        const std::string_view rest = lines[i].substr(bar + 1);
        if (kind == "order")
        {
            // One line can hold many orders. An empty entry, as after a trailing "@", fails the
            // field count in read_order and adds nothing.
            for (const std::string_view entry : ruzad_ived::page::text::split(rest, '@'))
            {
                if (auto order = read_order(entry))
                {
                    feed.orders.push_back(std::move(*order));
                }
            }
        }
        else if (kind == "store")
        {
            if (auto item = read_store_item(rest))
            {
                feed.store.push_back(std::move(*item));
            }
        }
    }
    return feed;
}

std::optional<std::int64_t> parse_game_datetime(std::string_view text)
{
    const std::string_view trimmed = ruzad_ived::page::text::trim(text);
    const auto pieces = ruzad_ived::page::text::split_white_space(trimmed);
    if (pieces.empty())
    {
        return std::nullopt;
    }
    const std::string_view date = pieces.front();
    // The time is whatever follows the date piece, found by pointer distance. That works only
    // because the pieces are views into `trimmed`, not copies.
    const std::string_view time = ruzad_ived::page::text::trim(
        trimmed.substr(static_cast<std::size_t>(date.data() + date.size() - trimmed.data())));
    const auto date_parts = ruzad_ived::page::text::split(date, '.');
    const auto time_parts = ruzad_ived::page::text::split(time, ':');
    if (date_parts.size() != 3 || time.empty() || time_parts.size() < 2 || time_parts.size() > 3)
    {
        return std::nullopt;
    }
    const auto day = plus_number(date_parts[0], 31);
    const auto month = plus_number(date_parts[1], 12);
    const auto year = plus_number(date_parts[2], 2100);
    const auto hour = plus_number(time_parts[0], 23);
    const auto minute = plus_number(time_parts[1], 59);
    // Missing seconds count as zero, while seconds that are present but unreadable reject the
    // whole stamp.
    const auto second = time_parts.size() == 3 ? plus_number(time_parts[2], 59) : std::optional<std::uint64_t>(0);
    // Month 0 must be rejected here, before it is used as `*month - 1` to index the table below.
    if (!day || !month || !year || !hour || !minute || !second || *day == 0 || *month == 0 || *year < 2000)
    {
        return std::nullopt;
    }
    constexpr std::array<std::uint64_t, 12> MONTH_DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const auto y = static_cast<std::int64_t>(*year);
    // 29.02.2024 passes, 29.02.2023 does not.
    const std::uint64_t month_days = *month == 2 && leap_year(y) ? 29 : MONTH_DAYS[*month - 1];
    if (*day > month_days)
    {
        return std::nullopt;
    }
    const std::int64_t days = days_from_civil(y, static_cast<std::int64_t>(*month), static_cast<std::int64_t>(*day));
    const auto seconds = days * 86400 + static_cast<std::int64_t>(*hour * 3600 + *minute * 60 + *second);
    // "01.01.2000 03:00" is day 10957 plus 10800 s, or 946695600 s; less the offset it gives
    // 946684800000, midnight UTC.
    return seconds * 1000 - MOSCOW_OFFSET_MS;
}

GoodsKind parse_goods_kind(std::string_view text)
{
    const std::string_view word = ruzad_ived::page::text::trim(text);
    if (equals_ascii_nocase(word, "item"))
    {
        return GoodsKind(GoodsKind::Variant::Item);
    }
    if (equals_ascii_nocase(word, "res") || equals_ascii_nocase(word, "resource"))
    {
        return GoodsKind(GoodsKind::Variant::Resource);
    }
    // The word keeps its own case, and an empty one becomes Other with empty text.
    return GoodsKind::other(std::string(word));
}

} // namespace ruzad_ived::plugins::city_hall::page::city_hall
