#include "ruzad_ived/jsglobals.hpp"

#include <vector>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace ruzad_ived::jsglobals
{

namespace
{

namespace text = page::text;
namespace utf8 = common::utf8;
using nlohmann::json;

bool is_identifier_char(char32_t c) noexcept
{
    return c == '_' || text::is_alphabetic(c) || text::is_numeric(c);
}

bool json_white_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether a walk over a literal's bytes is inside a quoted string.
struct Quotes
{
    bool single_quotes = true;
    char quote = 0;
    bool escaped = false;

    // True when the byte belongs to a string, its quotes included.
    bool feed(char c) noexcept
    {
        if (quote != 0)
        {
            if (escaped)
            {
                escaped = false;
            }
            else if (c == '\\')
            {
                escaped = true;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            return true;
        }
        if (c == '"' || (single_quotes && c == '\''))
        {
            quote = c;
            return true;
        }
        return false;
    }
};

// "[json.exception.parse_error.101] parse error at line 1, column 5: what"
// becomes "what at line 1 column 5".
std::string reader_message(std::string_view what)
{
    if (const auto bracket = what.find("] "); what.starts_with("[json.exception.") && bracket != what.npos)
    {
        what.remove_prefix(bracket + 2);
    }
    constexpr std::string_view AT = "at line ";
    const auto at = what.find(AT);
    const auto comma = what.find(", column ", at);
    const auto colon = what.find(": ", comma);
    if (at == what.npos || comma == what.npos || colon == what.npos)
    {
        return std::string(what);
    }
    const std::string_view line = what.substr(at + AT.size(), comma - at - AT.size());
    const std::string_view column = what.substr(comma + 9, colon - comma - 9);
    return fmt::format("{} at line {} column {}", what.substr(colon + 2), line, column);
}

// Line and column (both from 1) of a byte offset.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else
        {
            ++column;
        }
    }
    return {line, column};
}

// The offset of the bracket that opens nesting level `level` (from 1) in a
// text that is valid JSON up to that bracket.
std::size_t offset_of_level(std::string_view text, std::size_t level)
{
    std::size_t depth = 0;
    Quotes quotes{.single_quotes = false};
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quotes.feed(c))
        {
            continue;
        }
        if ((c == '[' || c == '{') && ++depth == level)
        {
            return i;
        }
        if (c == ']' || c == '}')
        {
            --depth;
        }
    }
    return text.size();
}

// Builds the value as the reader goes and stops at the nesting limit.
class Builder
{
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null()
    {
        return add(nullptr);
    }

    bool boolean(bool v)
    {
        return add(v);
    }

    bool number_integer(number_integer_t v)
    {
        return add(v);
    }

    bool number_unsigned(number_unsigned_t v)
    {
        return add(v);
    }

    bool number_float(number_float_t v, const string_t&)
    {
        return add(v);
    }

    bool string(string_t& v)
    {
        return add(std::move(v));
    }

    bool binary(binary_t&)
    {
        return false;
    }

    bool start_object(std::size_t)
    {
        return open(json::object());
    }

    bool key(string_t& k)
    {
        slot_ = &(*stack_.back())[k];
        return true;
    }

    bool end_object()
    {
        stack_.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        return open(json::array());
    }

    bool end_array()
    {
        stack_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        error_ = reader_message(e.what());
        return false;
    }

    [[nodiscard]] bool too_deep() const noexcept
    {
        return too_deep_;
    }

    [[nodiscard]] const std::string& error() const noexcept
    {
        return error_;
    }

    [[nodiscard]] json take() noexcept
    {
        return std::move(root_);
    }

private:
    template <class V>
    json* place(V&& v)
    {
        if (stack_.empty())
        {
            root_ = json(std::forward<V>(v));
            return &root_;
        }
        json& top = *stack_.back();
        if (top.is_array())
        {
            top.emplace_back(std::forward<V>(v));
            return &top.back();
        }
        *slot_ = json(std::forward<V>(v));
        return slot_;
    }

    template <class V>
    bool add(V&& v)
    {
        place(std::forward<V>(v));
        return true;
    }

    bool open(json container)
    {
        if (stack_.size() + 1 >= MAX_NESTING)
        {
            too_deep_ = true;
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }

    json root_;
    std::vector<json*> stack_;
    json* slot_ = nullptr;
    bool too_deep_ = false;
    std::string error_;
};

} // namespace

std::expected<json, JsonError> parse_strict_json(std::string_view literal)
{
    Builder builder;
    bool ok = false;
    try
    {
        ok = json::sax_parse(literal.begin(), literal.end(), &builder, json::input_format_t::json, true, false);
    }
    catch (const std::exception& e)
    {
        return std::unexpected(JsonError{reader_message(e.what())});
    }
    if (ok)
    {
        return builder.take();
    }
    if (builder.too_deep())
    {
        const auto [line, column] = line_and_column(literal, offset_of_level(literal, MAX_NESTING));
        return std::unexpected(JsonError{fmt::format("nesting too deep at line {} column {}", line, column)});
    }
    return std::unexpected(JsonError{builder.error()});
}

namespace
{

// Empty array slots become null and a comma before ']' goes; strings are
// copied as they are, whichever quote they use.
std::string rewrite_loose_literal(std::string_view literal)
{
    std::string out;
    out.reserve(literal.size() + 16);
    std::vector<char> open;
    char last = 0;
    std::size_t last_at = 0;
    Quotes quotes;
    const auto write = [&](char c) {
        out.push_back(c);
        if (!json_white_space(c))
        {
            last = c;
            last_at = out.size() - 1;
        }
    };
    for (const char c : literal)
    {
        if (quotes.feed(c))
        {
            write(c);
            continue;
        }
        switch (c)
        {
            case '[':
            case '{':
                open.push_back(c);
                write(c);
                break;
            case ']':
            case '}':
                if (c == ']' && last == ',')
                {
                    out.erase(last_at, 1);
                }
                if (!open.empty())
                {
                    open.pop_back();
                }
                write(c);
                break;
            case ',':
                if ((last == '[' || last == ',') && !open.empty() && open.back() == '[')
                {
                    for (const char n : std::string_view("null"))
                    {
                        write(n);
                    }
                }
                write(c);
                break;
            default:
                write(c);
                break;
        }
    }
    return out;
}

} // namespace

std::optional<std::string_view> balanced_span(std::string_view text, char open, char close)
{
    const auto start = text.find(open);
    if (start == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::size_t depth = 0;
    Quotes quotes;
    for (std::size_t i = start; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quotes.feed(c))
        {
            continue;
        }
        if (c == open)
        {
            ++depth;
        }
        else if (c == close && --depth == 0)
        {
            return text.substr(start, i - start + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> find_js_global(std::string_view page, std::string_view name, char open, char close)
{
    const std::string needle = fmt::format("var {}", name);
    for (auto at = page.find(needle); at != std::string_view::npos; at = page.find(needle, at + 1))
    {
        std::size_t before = 0;
        if (at > 0 && is_identifier_char(utf8::previous(page, at, before)))
        {
            continue;
        }
        std::size_t pos = at + needle.size();
        if (pos < page.size())
        {
            std::size_t after = pos;
            if (is_identifier_char(utf8::next(page, after)))
            {
                continue;
            }
        }
        const std::string_view rest = text::trim_start(page.substr(pos));
        if (!rest.starts_with('='))
        {
            continue;
        }
        if (auto span = balanced_span(rest.substr(1), open, close))
        {
            return span;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> find_js_call_args(std::string_view page, std::string_view name, std::string_view marker)
{
    const std::string needle = fmt::format("{}(", name);
    for (auto at = page.find(needle); at != std::string_view::npos; at = page.find(needle, at + 1))
    {
        const auto args = balanced_span(page.substr(at), '(', ')');
        if (!args || args->find(marker) == std::string_view::npos)
        {
            continue;
        }
        return balanced_span(*args, '[', ']');
    }
    return std::nullopt;
}

std::expected<json, JsonError> parse_js_value(std::string_view literal)
{
    auto strict = parse_strict_json(literal);
    if (strict)
    {
        return strict;
    }
    auto loose = parse_strict_json(rewrite_loose_literal(literal));
    if (loose)
    {
        return loose;
    }
    return strict;
}

std::expected<std::optional<json>, JsonError> read_js_array_raw(std::string_view page, std::string_view name)
{
    const auto span = find_js_global(page, name, '[', ']');
    if (!span)
    {
        return std::optional<json>();
    }
    auto value = parse_js_value(*span);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    return std::optional<json>(std::move(*value));
}

std::expected<std::optional<json>, text::PageParseError> read_js_array(std::string_view page, std::string_view name)
{
    auto read = read_js_array_raw(page, name);
    if (!read)
    {
        return std::unexpected(
            text::PageParseError::malformed_json(fmt::format("var {}: {}", name, read.error().message)));
    }
    return std::move(*read);
}

std::expected<json, text::PageParseError> read_required_js_array(std::string_view page, std::string_view name)
{
    auto read = read_js_array(page, name);
    if (!read)
    {
        return std::unexpected(std::move(read.error()));
    }
    if (!*read)
    {
        return std::unexpected(text::PageParseError::missing_marker(std::string(name)));
    }
    return std::move(**read);
}

std::optional<std::string> js_value_to_text(const json& value)
{
    if (value.is_string())
    {
        return value.get<std::string>();
    }
    if (value.is_number())
    {
        return value.dump();
    }
    return std::nullopt;
}

} // namespace ruzad_ived::jsglobals
