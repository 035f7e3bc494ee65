/*
 * Finds JavaScript literals in page text and turns them into JSON. A lookup visits the "var "
 * places that carry a name, notes the bracket after each assignment and takes the first that
 * closes outside strings. The literal then goes to the strict reader and, if that fails, through a
 * loose rewrite to the same reader. The outer readers sort the outcomes: an absent global is an
 * empty optional, a broken literal an error, and the required forms turn absence into an error
 * too. `PageVars` records the "var " places once, so that several lookups share them.
 */
#include "ruzad_ived/page/jsglobals.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/json_limits.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/forward_find.hpp"

namespace ruzad_ived::page::jsglobals
{

namespace
{

namespace text = page::text;
namespace forward_find = page::forward_find;
namespace cp1251 = common::cp1251;
namespace utf8 = common::utf8;
using nlohmann::json;

// The one space belongs to the mark; a name is matched directly after it.
constexpr std::string_view VAR = "var ";

// Used on the characters either side of "var <name>", to tell a whole name from a part of a longer
// one.
bool is_identifier_char(char32_t c) noexcept
{
    return c == '_' || text::is_alphabetic(c) || text::is_numeric(c);
}

// The four blanks of the JSON grammar.
bool json_white_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether a walk over a literal's bytes is inside a quoted string.
struct Quotes
{
    // Off for strict JSON, where an apostrophe does not open a string.
    bool single_quotes = true;
    // The quote that opened the current string, 0 outside one. The apostrophe in "it's" does not
    // match it and so ends nothing.
    char quote = 0;
    // Set for the one byte after a backslash, so an escaped quote does not end the string.
    bool escaped = false;

    // True when the byte belongs to a string, its quotes included.
    bool feed(char c) noexcept
    {
        // The state carries over from byte to byte, so a walk must feed each byte once and in
        // order.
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
    // Searching from npos finds nothing, so a failed search makes the later ones fail and one test
    // after all three is enough.
    const auto comma = what.find(", column ", at);
    const auto colon = what.find(": ", comma);
    if (at == what.npos || comma == what.npos || colon == what.npos)
    {
        return std::string(what);
    }
    const std::string_view line = what.substr(at + AT.size(), comma - at - AT.size());
    // 9 is the length of ", column ".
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
    // For level 3, `[1,{"a":[2]}]` gives offset 8: the brackets at 0, 3 and 8 raise the depth to
    // 1, 2 and 3.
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

    // The handlers from here to `parse_error` are the SAX interface of nlohmann's reader: true
    // lets it go on, false stops it.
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

    // The reader passes its string by mutable reference, so it can be moved out rather than
    // copied.
    bool string(string_t& v)
    {
        return add(std::move(v));
    }

    // JSON text has no binary values; the interface asks for the handler all the same.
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
        // Makes the member at once and keeps its address for the value that follows. A repeated
        // key finds the same member, so the last value wins: `{"a":1,"a":2}` gives 2.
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
        // The text is copied because the exception does not outlive this call.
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

    // Moves the value out, so it is good for one call after a successful parse.
    [[nodiscard]] json take() noexcept
    {
        return std::move(root_);
    }

private:
    // Puts a value where the reader stands: at the root when nothing is open, at the end of an
    // open array, or in the slot made by `key`. The returned address points into the tree, which
    // lets `open` stack a container that is already in place.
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
        // Tested before the push, so MAX_JSON_DEPTH containers may be open at once and the next
        // one stops the reader.
        if (stack_.size() >= common::json_limits::MAX_JSON_DEPTH)
        {
            too_deep_ = true;
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }

    json root_;
    // The open containers, outermost first, as pointers into the tree under `root_`. They stay
    // valid because only the top one grows, and by then its own children have been popped.
    std::vector<json*> stack_;
    // Set by `key` and used for the very next value, when the top container is an object.
    json* slot_ = nullptr;
    // Tells a stop at the depth limit from a syntax error, since both end the parse with false.
    bool too_deep_ = false;
    std::string error_;
};

} // namespace

// Reads one whole JSON value. Syntax errors, depth stops and exceptions from the reader all come
// back as a `JsonError`.
std::expected<json, JsonError> parse_strict_json(std::string_view literal)
{
    // nlohmann's reader ends its input at a NUL, whatever follows.
    if (const auto nul = literal.find('\0'); nul != std::string_view::npos)
    {
        const auto [line, column] = line_and_column(literal, nul);
        return std::unexpected(JsonError{fmt::format("a NUL byte at line {} column {}", line, column)});
    }
    Builder builder;
    bool ok = false;
    try
    {
        // The flags make text after the value an error and do not let comments through.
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
        // The bracket one level past the limit is where the builder stopped.
        const auto [line, column] =
            line_and_column(literal, offset_of_level(literal, common::json_limits::MAX_JSON_DEPTH + 1));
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
    // The brackets now open, innermost last, to tell an array's commas from an object's.
    std::vector<char> open;
    // The last byte written that is not blank. It follows the output, so an inserted null counts
    // as a filled slot.
    char last = 0;
    // Where `last` stands in `out`; blanks may follow it.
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
    // "[,1,,2,]" becomes "[null,1,null,2]": the first comma follows '[', the third follows a
    // comma, and the last one is erased at ']'.
    for (const char c : literal)
    {
        // String bytes pass through `write` too, so `last` ends up as the closing quote and a
        // comma after a string is not taken for an empty slot.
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
                // As in JavaScript, a trailing comma adds no element: "[1,,]" becomes "[1,null]".
                // The comma is erased by position because blanks may stand between it and the
                // bracket.
                if (c == ']' && last == ',')
                {
                    out.erase(last_at, 1);
                }
                // A closing bracket with nothing open is copied as it is and left to the strict
                // reader.
                if (!open.empty())
                {
                    open.pop_back();
                }
                write(c);
                break;
            case ',':
                // The innermost bracket must be '[': a doubled comma in an object is not an empty
                // slot.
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

// Gives the text from the first `open` to its matching `close`, both included, or nothing when it
// never closes. Only this one pair is counted, and brackets in strings are ignored: "x =
// [[1],']'];" gives "[[1],']']".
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
            // The walk starts on an `open` and returns at depth 0, so the unsigned depth cannot
            // fall below zero.
            return text.substr(start, i - start + 1);
        }
    }
    return std::nullopt;
}

namespace
{

// A start waiting for its lane's depth to fall back to `depth`.
struct Waiting
{
    // Signed because moving a start to another lane can shift its depth below zero.
    long depth = 0;
    // An index into the list of starts, not a byte offset.
    std::size_t start = 0;
};

// Two lanes' waiting starts as one, `from`'s depths shifted into `into`'s
// count. A later start that waits for a lower depth than an earlier one is
// dropped: the earlier one closes first whenever the later one would close.
// What is left waits for higher depths the later it started.
std::vector<Waiting> merged_waiting(const std::vector<Waiting>& into, const std::vector<Waiting>& from, long shift)
{
    std::vector<Waiting> both;
    both.reserve(into.size() + from.size());
    std::vector<Waiting> shifted(from);
    for (Waiting& w : shifted)
    {
        // The number of closes still to wait for stays the same: depth 1 in a lane now at 3
        // becomes depth 3 in a lane now at 5, two closes away in both.
        w.depth += shift;
    }
    const auto order = [](const Waiting& a, const Waiting& b) {
        return a.depth != b.depth ? a.depth < b.depth : a.start < b.start;
    };
    // The merge needs both inputs in this order; adding one constant to a whole list does not
    // disturb it.
    std::ranges::merge(into, shifted, std::back_inserter(both), order);
    std::vector<Waiting> kept;
    std::size_t earliest = SIZE_MAX;
    // Goes from the highest depth down, which is the order of closing, and keeps a start only if
    // it is earlier than those kept so far. From depth 1 start 0, depth 2 start 5 and depth 3
    // start 4, start 5 is dropped because start 4 closes sooner.
    for (auto w = both.rbegin(); w != both.rend(); ++w)
    {
        // Equal depths close at the same byte, so the earlier start stands for both.
        if (!kept.empty() && kept.back().depth == w->depth)
        {
            kept.back().start = std::min(kept.back().start, w->start);
            earliest = std::min(earliest, w->start);
        }
        else if (w->start < earliest)
        {
            kept.push_back(*w);
            earliest = w->start;
        }
    }
    // Back to ascending depth, so that the next to close is last again.
    std::ranges::reverse(kept);
    return kept;
}

// The first of `starts` (increasing bracket offsets) whose balanced span,
// as `balanced_span` reads it from there, closes. One walk over the text
// serves them all: starts whose walks are in the same quoting state from some
// byte on see the same brackets from then on and share a lane, each waiting
// for the lane's depth to fall back to what it was when it opened.
std::optional<std::string_view> first_closing_span(
    std::string_view text,
    std::span<const std::size_t> starts,
    char open,
    char close)
{
    // A walk shared by the starts that see the same quoting. Its depth counts brackets from the
    // lane's creation and has meaning only against the depths in `waiting`.
    struct Lane
    {
        Quotes quotes;
        long depth = 0;
        // Ascending in depth and in start: only the last can close next.
        std::vector<Waiting> waiting;
    };

    std::vector<Lane> lanes;
    // Parallel to `starts`; npos marks a start that has not closed.
    std::vector<std::size_t> ends(starts.size(), std::string_view::npos);
    std::size_t next_start = 0;
    const auto same_state = [](const Quotes& a, const Quotes& b) {
        return a.quote == b.quote && a.escaped == b.escaped;
    };
    // With no starts the loop is skipped, which also keeps `ends.front()` below from being read on
    // an empty vector.
    for (std::size_t i = starts.empty() ? text.size() : starts.front(); i < text.size(); ++i)
    {
        if (next_start < starts.size() && starts[next_start] == i)
        {
            // A fresh walk begins outside quotes, so it can join a lane that is outside quotes
            // now. Otherwise it needs a lane of its own: in "[' [1]" the first start sees the
            // second bracket as string text, while the second start closes and gives "[1]".
            auto lane = std::ranges::find_if(lanes, [](const Lane& l) { return l.quotes.quote == 0; });
            if (lane == lanes.end())
            {
                lanes.push_back(Lane{});
                lane = std::prev(lanes.end());
            }
            // Noted before the bracket itself is counted: its match brings the depth back to this
            // value.
            lane->waiting.push_back({lane->depth, next_start});
            ++next_start;
        }
        const char c = text[i];
        bool emptied = false;
        for (Lane& lane : lanes)
        {
            if (lane.quotes.feed(c))
            {
                continue;
            }
            if (c == open)
            {
                ++lane.depth;
            }
            else if (c == close)
            {
                --lane.depth;
                if (!lane.waiting.empty() && lane.waiting.back().depth == lane.depth)
                {
                    ends[lane.waiting.back().start] = i;
                    lane.waiting.pop_back();
                    emptied = emptied || lane.waiting.empty();
                }
            }
        }
        // Once the first start closes, no later one can be preferred. A later start that closes
        // does not end the walk, because an earlier one may still close.
        if (ends.front() != std::string_view::npos)
        {
            break;
        }
        // Lanes in one state go on together.
        for (std::size_t a = 0; lanes.size() > 1 && a < lanes.size(); ++a)
        {
            for (std::size_t b = a + 1; b < lanes.size();)
            {
                if (!same_state(lanes[a].quotes, lanes[b].quotes))
                {
                    ++b;
                    continue;
                }
                lanes[a].waiting = merged_waiting(lanes[a].waiting, lanes[b].waiting, lanes[a].depth - lanes[b].depth);
                // The erase moves the next lane to index b, so b does not advance.
                lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(b));
            }
        }
        if (emptied)
        {
            // A lane with nothing waiting can give no result and would only slow the walk.
            std::erase_if(lanes, [](const Lane& l) { return l.waiting.empty(); });
        }
    }
    // The lowest index that closed wins, so an unclosed start does not hide a later one.
    for (std::size_t k = 0; k < starts.size(); ++k)
    {
        if (ends[k] != std::string_view::npos)
        {
            return text.substr(starts[k], ends[k] - starts[k] + 1);
        }
    }
    return std::nullopt;
}

} // namespace

namespace
{

// The characters of a decoded page around a name.
struct Utf8Chars
{
    static char32_t before(std::string_view page, std::size_t at) noexcept
    {
        std::size_t start = 0;
        return utf8::previous(page, at, start);
    }

    static char32_t at(std::string_view page, std::size_t pos) noexcept
    {
        return utf8::next(page, pos);
    }

    static std::string_view trim_start(std::string_view rest) noexcept
    {
        return text::trim_start(rest);
    }
};

// The same in windows-1251 bytes: one byte, one character.
struct Windows1251Chars
{
    static char32_t before(std::string_view page, std::size_t at) noexcept
    {
        // Needs `at` above 0, which `assignment_equals` tests first. The cast keeps bytes from
        // 0x80 up from turning negative where char is signed.
        return cp1251::code_point(static_cast<unsigned char>(page[at - 1]));
    }

    static char32_t at(std::string_view page, std::size_t pos) noexcept
    {
        return cp1251::code_point(static_cast<unsigned char>(page[pos]));
    }

    static std::string_view trim_start(std::string_view rest) noexcept
    {
        std::size_t blank = 0;
        // Judges the decoded character rather than the byte, with the same test for blanks
        // whatever the byte's value.
        while (blank < rest.size() && text::is_white_space(at(rest, blank)))
        {
            ++blank;
        }
        return rest.substr(blank);
    }
};

// The literal assigned to "var <name>" (`name_size` bytes of name), each
// place of which `next(from)` finds at or after `from`; `Chars` reads the
// characters next to a place.
// Where the '=' of the assignment at `at` stands; absent when the place is
// part of a longer name or assigns nothing.
template <class Chars>
std::optional<std::size_t> assignment_equals(std::string_view page, std::size_t at, std::size_t needle_size)
{
    // Without this, "myvar a = [1]" would count as an assignment to "a".
    if (at > 0 && is_identifier_char(Chars::before(page, at)))
    {
        return std::nullopt;
    }
    const std::size_t pos = at + needle_size;
    // A search for "a" must not stop at "var ab". A name that ends the page passes here and fails
    // the '=' test.
    if (pos < page.size() && is_identifier_char(Chars::at(page, pos)))
    {
        return std::nullopt;
    }
    const std::string_view rest = Chars::trim_start(page.substr(pos));
    if (!rest.starts_with('='))
    {
        return std::nullopt;
    }
    // `rest` is a suffix of the page, so the difference in length is its offset.
    return page.size() - rest.size();
}

template <class Chars, class Next>
std::optional<std::string_view> find_assigned(
    std::string_view page,
    std::size_t name_size,
    char open,
    char close,
    const Next& next)
{
    const std::size_t needle_size = VAR.size() + name_size;
    // The bracket each assignment opens; a later assignment may share one.
    std::vector<std::size_t> starts;
    // The view points at the parameter `open`, which lives as long as this call.
    forward_find::ForwardFind next_open(page, std::string_view(&open, 1));
    for (auto at = next(0); at != std::string_view::npos; at = next(at + 1))
    {
        const auto equals = assignment_equals<Chars>(page, at, needle_size);
        if (!equals)
        {
            continue;
        }
        // The bracket need not follow the '=' directly: the next one on the page is taken, however
        // far off.
        const auto bracket = next_open(*equals + 1);
        // These searches only move forward, so equal brackets come one after another and a look at
        // the last entry suffices. This keeps `starts` strictly increasing, as
        // `first_closing_span` needs.
        if (bracket != std::string_view::npos && (starts.empty() || starts.back() != bracket))
        {
            starts.push_back(bracket);
        }
    }
    return first_closing_span(page, starts, open, close);
}

} // namespace

std::optional<std::string_view> find_js_global(std::string_view page, std::string_view name, char open, char close)
{
    const std::string needle = fmt::format("{}{}", VAR, name);
    return find_assigned<Utf8Chars>(page, name.size(), open, close, [&](std::size_t from) {
        return text::find_text(page, needle, from);
    });
}

// Takes the first call of `name` whose parentheses close and hold `marker`, and returns the first
// array inside: `f(1) f("m",[2])` with marker "m" gives "[2]". If that call has no array the
// answer is nothing, and later calls are not tried.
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

// Rewrites single-quoted strings as JSON strings and copies the rest, commas and empty slots
// included.
std::optional<std::string> double_quote_strings(std::string_view literal)
{
    std::string out;
    out.reserve(literal.size() + 8);
    for (std::size_t i = 0; i < literal.size(); ++i)
    {
        const char c = literal[i];
        if (c == '"')
        {
            const std::size_t start = i;
            // A double-quoted string is copied whole, so that an apostrophe in it opens nothing.
            // The byte after a backslash is stepped over, and substr clips an unclosed string at
            // the end of the text.
            for (++i; i < literal.size() && literal[i] != '"'; ++i)
            {
                i += literal[i] == '\\' ? 1 : 0;
            }
            out.append(literal.substr(start, i - start + 1));
            continue;
        }
        if (c != '\'')
        {
            out.push_back(c);
            continue;
        }
        std::string text;
        for (++i; i < literal.size() && literal[i] != '\''; ++i)
        {
            // The backslash goes and the byte after it stays, so an escaped apostrophe becomes a
            // plain one.
            if (literal[i] == '\\' && i + 1 < literal.size())
            {
                ++i;
            }
            text.push_back(literal[i]);
        }
        try
        {
            // `dump` adds the double quotes and escapes what JSON requires. It throws on invalid
            // UTF-8, and then the whole rewrite gives nothing.
            out.append(nlohmann::json(text).dump());
        }
        catch (const nlohmann::json::exception&)
        {
            return std::nullopt;
        }
    }
    return out;
}

// Strict reading comes first, so valid JSON is never rewritten; "[1,,2]" fails there and is read
// as [1,null,2] on the second try. If both fail, the first error is returned, since its position
// refers to the literal as given.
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

namespace
{

std::expected<std::optional<json>, JsonError> read_array_at(std::optional<std::string_view> span)
{
    if (!span)
    {
        // Absence is a success here; `required` is what makes it an error.
        return std::optional<json>();
    }
    auto value = parse_js_value(*span);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    return std::optional<json>(std::move(*value));
}

// Adds the variable's name to a reader error and passes both kinds of success through.
std::expected<std::optional<json>, text::PageParseError> named_error(
    std::expected<std::optional<json>, JsonError> read,
    std::string_view name)
{
    if (!read)
    {
        return std::unexpected(
            text::PageParseError::malformed_json(fmt::format("var {}: {}", name, read.error().message)));
    }
    return std::move(*read);
}

// Passes an error on, turns an empty optional into a missing marker, and otherwise unwraps the
// value.
std::expected<json, text::PageParseError> required(
    std::expected<std::optional<json>, text::PageParseError> read,
    std::string_view name)
{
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

} // namespace

// The error carries no variable name yet; `read_js_array` adds it.
std::expected<std::optional<json>, JsonError> read_js_array_raw(std::string_view page, std::string_view name)
{
    return read_array_at(find_js_global(page, name, '[', ']'));
}

std::expected<std::optional<json>, text::PageParseError> read_js_array(std::string_view page, std::string_view name)
{
    return named_error(read_js_array_raw(page, name), name);
}

std::expected<json, text::PageParseError> read_required_js_array(std::string_view page, std::string_view name)
{
    return required(read_js_array(page, name), name);
}

// Checks that the first assignment to `name` really starts an array. In "var a = 0; var b = [1];"
// `read_js_array` for "a" takes the next bracket and gives [1], while this gives JSON null.
std::expected<std::optional<json>, text::PageParseError> read_assigned_js_array(
    std::string_view page,
    std::string_view name)
{
    const std::string needle = fmt::format("{}{}", VAR, name);
    for (auto at = text::find_text(page, needle); at != std::string_view::npos;
         at = text::find_text(page, needle, at + 1))
    {
        if (const auto equals = assignment_equals<Utf8Chars>(page, at, needle.size()))
        {
            if (!text::trim_start(page.substr(*equals + 1)).starts_with('['))
            {
                // A filled optional holding JSON null means "assigned, but no array", as distinct
                // from the empty optional for an absent variable.
                return std::optional<json>(json());
            }
            break;
        }
    }
    return read_js_array(page, name);
}

// Only absence is an error: a variable assigned something other than an array comes back as JSON
// null.
std::expected<json, text::PageParseError> read_required_assigned_js_array(std::string_view page, std::string_view name)
{
    return required(read_assigned_js_array(page, name), name);
}

// Keeps a view of the page, which must outlive this object. The offsets are gathered in ascending
// order, which the binary searches in `find` rely on.
PageVars::PageVars(std::string_view page)
    : page_(page)
{
    for (auto at = text::find_text(page, VAR); at != std::string_view::npos; at = text::find_text(page, VAR, at + 1))
    {
        places_.push_back(at);
    }
}

// Returns the offset of the "var " rather than of the name, as `find_assigned` expects. The name
// is matched as a prefix; whether it ends there is tested by `assignment_equals`.
std::size_t PageVars::find(std::string_view name, std::size_t from) const noexcept
{
    // An empty name fits every place and has no first byte to compare.
    if (name.empty())
    {
        const auto place = std::ranges::lower_bound(places_, from);
        return place == places_.end() ? std::string_view::npos : *place;
    }
    // The first byte alone first: on a page of many globals most places
    // name another one.
    const char first = name.front();
    for (auto place = std::ranges::lower_bound(places_, from); place != places_.end(); ++place)
    {
        const std::size_t at = *place + VAR.size();
        if (at < page_.size() && page_[at] == first && page_.substr(at).starts_with(name))
        {
            return *place;
        }
    }
    return std::string_view::npos;
}

char32_t PageVars::character_at(std::size_t pos) const noexcept
{
    return windows_1251_ ? Windows1251Chars::at(page_, pos) : Utf8Chars::at(page_, pos);
}

std::string_view PageVars::trim_start(std::string_view rest) const noexcept
{
    return windows_1251_ ? Windows1251Chars::trim_start(rest) : Utf8Chars::trim_start(rest);
}

PageVars PageVars::of_windows_1251(std::string_view bytes)
{
    PageVars vars(bytes);
    // The constructor searched the bytes for ASCII text, so the flag can be set afterwards: it
    // changes only how neighbouring characters and literals are read.
    vars.windows_1251_ = true;
    return vars;
}

std::optional<std::string_view> PageVars::find_global(std::string_view name, char open, char close) const
{
    const auto next = [&](std::size_t from) {
        return find(name, from);
    };
    return windows_1251_ ? find_assigned<Windows1251Chars>(page_, name.size(), open, close, next)
                         : find_assigned<Utf8Chars>(page_, name.size(), open, close, next);
}

std::expected<std::optional<json>, JsonError> PageVars::read_array_raw(std::string_view name) const
{
    const auto literal = find_global(name, '[', ']');
    if (literal && windows_1251_)
    {
        // Only the literal found is decoded, so the JSON reader gets UTF-8 while the rest of the
        // page stays as it is.
        return read_array_at(cp1251::decode_windows_1251(*literal));
    }
    return read_array_at(literal);
}

std::expected<json, text::PageParseError> PageVars::read_required_array(std::string_view name) const
{
    return required(named_error(read_array_raw(name), name), name);
}

// Strings come back without quotes and numbers as JSON writes them, 5 as "5" and 1.0 as "1.0".
// Booleans, null, arrays and objects give nothing.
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

} // namespace ruzad_ived::page::jsglobals
