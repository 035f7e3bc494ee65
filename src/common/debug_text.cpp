/*
 * Builds debug strings for log lines by plain appending, with no shared state, so calls may come
 * in any order. The quoting and number functions each turn one raw value into text, while the
 * record and tuple functions only join strings that are already formatted. Nothing is escaped at
 * that joining stage, so a raw text has to be quoted before it is passed in.
 */
#include "common/debug_text.hpp"

#include <cmath>
#include <cstdio>

namespace common::debug_text
{

std::string quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text)
    {
        // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative, and the
        // range test below would then escape them as control characters.
        auto c = static_cast<unsigned char>(ch);
        switch (c)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f)
                {
                    out += fmt::format("\\u{{{:x}}}", c);
                }
                else
                {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

std::string floating(double number)
{
    // NaN and the infinities leave first; their text has no point or exponent and would otherwise
    // gain ".0".
    if (std::isnan(number))
    {
        return "NaN";
    }
    if (std::isinf(number))
    {
        return number > 0 ? "inf" : "-inf";
    }
    std::string out = fmt::format("{}", number);
    // Keeps a whole number recognisable as floating: 1.0 formats as "1" and becomes "1.0", while
    // "0.25" and "1e+20" stay as they are.
    if (out.find_first_of(".e") == std::string::npos)
    {
        out += ".0";
    }
    return out;
}

namespace
{

// `whole` and a fraction of `fraction_digits` digits, trailing zeros dropped.
std::string with_fraction(std::uint64_t whole, std::uint64_t fraction, int fraction_digits, std::string_view unit)
{
    std::string out = fmt::format("{}", whole);
    if (fraction != 0)
    {
        // Zero padding keeps the place value: 1,050,000,000 ns gives whole 1 and fraction
        // 50,000,000, padded to "050000000" and trimmed to "05", so "1.05s" and not "1.5s".
        std::string digits = fmt::format("{:0{}}", fraction, fraction_digits);
        while (!digits.empty() && digits.back() == '0')
        {
            digits.pop_back();
        }
        out += '.';
        out += digits;
    }
    out += unit;
    return out;
}

} // namespace

std::string duration(std::chrono::nanoseconds value)
{
    // A negative count becomes zero before the cast, which would otherwise wrap it to a huge
    // unsigned number.
    auto ns = static_cast<std::uint64_t>(value.count() < 0 ? 0 : value.count());
    constexpr std::uint64_t NANOS_PER_SEC = 1'000'000'000;
    constexpr std::uint64_t NANOS_PER_MILLI = 1'000'000;
    constexpr std::uint64_t NANOS_PER_MICRO = 1'000;
    if (ns >= NANOS_PER_SEC)
    {
        return with_fraction(ns / NANOS_PER_SEC, ns % NANOS_PER_SEC, 9, "s");
    }
    if (ns >= NANOS_PER_MILLI)
    {
        return with_fraction(ns / NANOS_PER_MILLI, ns % NANOS_PER_MILLI, 6, "ms");
    }
    if (ns >= NANOS_PER_MICRO)
    {
        return with_fraction(ns / NANOS_PER_MICRO, ns % NANOS_PER_MICRO, 3, "µs");
    }
    return fmt::format("{}ns", ns);
}

std::string record(std::string_view name, const std::vector<std::pair<std::string_view, std::string>>& fields)
{
    std::string out(name);
    if (fields.empty())
    {
        return out;
    }
    out += " { ";
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
        {
            out += ", ";
        }
        out += fields[i].first;
        out += ": ";
        out += fields[i].second;
    }
    out += " }";
    return out;
}

std::string tuple(std::string_view name, const std::vector<std::string>& items)
{
    std::string out(name);
    out += '(';
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
        {
            out += ", ";
        }
        out += items[i];
    }
    out += ')';
    return out;
}

} // namespace common::debug_text
