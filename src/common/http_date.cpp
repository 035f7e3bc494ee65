/*
 * Parses a date header by trying three fixed layouts in turn, each with a fresh cursor over the
 * whole value. A layout reader runs straight through its pieces without checking them one by one,
 * because the cursor remembers the first failure and the closing check reports it. The fields that
 * result are only known to be digits and names; range checks and the conversion to seconds come
 * last, in one place for all three layouts.
 */
#include "common/http_date.hpp"

#include <array>
#include <cstddef>

namespace common::http_date
{

namespace
{

constexpr std::array<std::string_view, 12> MONTHS =
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> DAYS = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> LONG_DAYS =
    {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Reads the text piece by piece; every read fails once one has failed.
class Cursor
{
public:
    explicit Cursor(std::string_view text)
        : text_(text)
    {}

    // On a text shorter than expected, substr gives a shorter view, so the comparison fails
    // without reading past the end.
    bool literal(std::string_view expected)
    {
        if (!ok_ || text_.substr(0, expected.size()) != expected)
        {
            ok_ = false;
            return false;
        }
        text_.remove_prefix(expected.size());
        return true;
    }

    // Exactly `width` digits; a leading space stands for a zero when `padded`.
    int digits(std::size_t width, bool padded = false)
    {
        if (!ok_ || text_.size() < width)
        {
            ok_ = false;
            return 0;
        }
        int value = 0;
        for (std::size_t i = 0; i < width; ++i)
        {
            const char c = text_[i];
            if (padded && i == 0 && c == ' ')
            {
                continue;
            }
            if (c < '0' || c > '9')
            {
                ok_ = false;
                return 0;
            }
            value = value * 10 + (c - '0');
        }
        text_.remove_prefix(width);
        return value;
    }

    // Returns the index of the first entry that starts the remaining text. Failure also gives 0, a
    // valid index, so the result means something only while the cursor is still good.
    template <std::size_t N>
    int word(const std::array<std::string_view, N>& words)
    {
        for (std::size_t i = 0; i < N && ok_; ++i)
        {
            if (text_.substr(0, words[i].size()) == words[i])
            {
                text_.remove_prefix(words[i].size());
                return static_cast<int>(i);
            }
        }
        ok_ = false;
        return 0;
    }

    [[nodiscard]] bool done() const
    {
        // Leftover text counts as failure, so a value with anything after its last piece is
        // refused.
        return ok_ && text_.empty();
    }

    [[nodiscard]] bool ok() const
    {
        return ok_;
    }

    [[nodiscard]] std::string_view rest() const
    {
        return text_;
    }

private:
    std::string_view text_;
    bool ok_ = true;
};

struct Parts
{
    int year = 0;
    int month = 0; // 0-11
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

bool clock(Cursor& in, Parts& p)
{
    p.hour = in.digits(2);
    in.literal(":");
    p.minute = in.digits(2);
    in.literal(":");
    p.second = in.digits(2);
    return in.ok();
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the very end of a year.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. The -3 wraps in unsigned arithmetic and still gives 0
    // for March; January gives 10, so 1 January is (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01 the era is 4 and doe is 135080; 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::optional<std::int64_t> to_unix(const Parts& p)
{
    static constexpr std::array<int, 12> LENGTHS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month index is in range because it comes from a match in a table of twelve names.
    const int length = LENGTHS[static_cast<std::size_t>(p.month)] + (p.month == 1 && leap(p.year) ? 1 : 0);
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    // Hours, minutes and seconds need no lower bound, since the digit reader yields no negative
    // number.
    if (p.day < 1 || p.day > length || p.hour > 23 || p.minute > 59 || p.second > 60 || p.year < 1970)
    {
        return std::nullopt;
    }
    const std::int64_t days = days_from_civil(p.year, static_cast<unsigned>(p.month + 1), static_cast<unsigned>(p.day));
    return days * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
}

std::optional<Parts> imf_fixdate(std::string_view text)
{
    Cursor in(text);
    Parts p;
    // The weekday has to be a known name, but its index is dropped and not compared with the date.
    in.word(DAYS);
    in.literal(", ");
    p.day = in.digits(2);
    in.literal(" ");
    p.month = in.word(MONTHS);
    in.literal(" ");
    p.year = in.digits(4);
    in.literal(" ");
    clock(in, p);
    in.literal(" GMT");
    return in.done() ? std::optional(p) : std::nullopt;
}

std::optional<Parts> rfc850(std::string_view text)
{
    Cursor in(text);
    Parts p;
    in.word(LONG_DAYS);
    in.literal(", ");
    p.day = in.digits(2);
    in.literal("-");
    p.month = in.word(MONTHS);
    in.literal("-");
    const int yy = in.digits(2);
    // Two-digit years: 70-99 are the last century.
    p.year = yy >= 70 ? 1900 + yy : 2000 + yy;
    in.literal(" ");
    clock(in, p);
    in.literal(" GMT");
    return in.done() ? std::optional(p) : std::nullopt;
}

std::optional<Parts> asctime(std::string_view text)
{
    Cursor in(text);
    Parts p;
    in.word(DAYS);
    in.literal(" ");
    p.month = in.word(MONTHS);
    in.literal(" ");
    // Padded, since this layout writes a one-digit day with a space: " 6" reads as 6.
    p.day = in.digits(2, true);
    in.literal(" ");
    clock(in, p);
    in.literal(" ");
    p.year = in.digits(4);
    return in.done() ? std::optional(p) : std::nullopt;
}

} // namespace

std::optional<std::int64_t> parse_http_date(std::string_view value)
{
    if (value.size() > HTTP_DATE_LIMIT)
    {
        return std::nullopt;
    }
    // A tab passes this check, but no layout contains one, so such a value still fails below.
    for (const char c : value)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7e))
        {
            return std::nullopt;
        }
    }
    // No value fits two layouts: "Sunday, " matches "Sun" here but then fails on the comma, and
    // "Sun Nov" has neither a comma nor a long day name.
    std::optional<Parts> parts = imf_fixdate(value);
    if (!parts)
    {
        parts = rfc850(value);
    }
    if (!parts)
    {
        parts = asctime(value);
    }
    return parts ? to_unix(*parts) : std::nullopt;
}

} // namespace common::http_date
