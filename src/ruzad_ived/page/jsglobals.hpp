#pragma once

// The game's pages keep their state in JavaScript globals ("var mapbt = [...]").
// This finds a global's literal in a decoded page and reads it as JSON.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::jsglobals
{

// The JSON reader's description of the first error, with its line and column.
struct JsonError
{
    std::string message;
    friend bool operator==(const JsonError&, const JsonError&) = default;
};

// The literal assigned to "var <name>", from the opening bracket to its
// matching closing one, as a view into `page`. An assignment that is not a
// bracketed literal takes the next opening bracket after it.
[[nodiscard]] std::optional<std::string_view> find_js_global(
    std::string_view page,
    std::string_view name,
    char open,
    char close);

// From the first `open` in `text` to its matching `close`, skipping brackets
// inside quoted strings; absent when it never closes.
[[nodiscard]] std::optional<std::string_view> balanced_span(std::string_view text, char open, char close);

// The first array literal among the arguments of the first call
// "<name>(...)" whose balanced argument text holds `marker`; absent when that
// call has no array. Calls without the marker, or that never close, are
// passed over. A view into `page`.
[[nodiscard]] std::optional<std::string_view> find_js_call_args(
    std::string_view page,
    std::string_view name,
    std::string_view marker);

// Strict JSON (RFC 8259) only. Arrays and objects nested deeper than
// `common::json_limits::MAX_JSON_DEPTH` are refused before the value is
// built, so a hostile page cannot exhaust the stack.
[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_strict_json(std::string_view text);

// Strict JSON first; when that fails, again after empty array slots became
// null and trailing commas before ']' went. The error is always the first one.
[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_js_value(std::string_view literal);

// Some pages write their arrays with single-quoted strings, which JSON does
// not take: each becomes the double-quoted string of the same text (its
// backslash escapes undone); double-quoted strings stay as they are. None
// when a string's text is not valid UTF-8.
[[nodiscard]] std::optional<std::string> double_quote_strings(std::string_view literal);

// The array global `name`: absent when the page lacks it or it never closes;
// `MalformedJson` "var <name>: <reader message>" when it does not parse.
[[nodiscard]] std::expected<std::optional<nlohmann::json>, page::text::PageParseError> read_js_array(
    std::string_view page,
    std::string_view name);

// The same search and parse, with a parse failure as the reader's own
// message, for callers that drop it or word it themselves.
[[nodiscard]] std::expected<std::optional<nlohmann::json>, JsonError> read_js_array_raw(
    std::string_view page,
    std::string_view name);

// The same for a global the page must have: `MissingMarker` <name> when it
// is absent.
[[nodiscard]] std::expected<nlohmann::json, page::text::PageParseError> read_required_js_array(
    std::string_view page,
    std::string_view name);

// read_js_array and read_required_js_array for readers that refuse a global
// which is no array: when its first assignment writes anything but a
// bracketed literal ("var arpar = 5;", an object, a string), the value is a
// JSON null, so a later global's brackets never stand in for it.
[[nodiscard]] std::expected<std::optional<nlohmann::json>, page::text::PageParseError> read_assigned_js_array(
    std::string_view page,
    std::string_view name);
[[nodiscard]] std::expected<nlohmann::json, page::text::PageParseError> read_required_assigned_js_array(
    std::string_view page,
    std::string_view name);

// The places of "var " in a decoded page, found by one pass over it, for a
// reader that looks up several globals of one page: each lookup then reads
// the places rather than the page, and answers what the page-taking
// function of the same name would. Keeps a view of the page, which must
// outlive it.
class PageVars
{
public:
    explicit PageVars(std::string_view page);

    // The same over page bytes that are windows-1251 throughout (no
    // byte-order mark): places and literals are found in the bytes where the
    // decoded page has them, and each lookup answers what it answers on the
    // decoded page, with a literal given as its bytes and read once decoded.
    [[nodiscard]] static PageVars of_windows_1251(std::string_view bytes);

    [[nodiscard]] std::string_view page() const noexcept
    {
        return page_;
    }

    // The character that starts at `pos` of `page()` (below its size), as
    // the decoded page has it.
    [[nodiscard]] char32_t character_at(std::size_t pos) const noexcept;
    // `rest`, a tail of `page()`, without the white space it starts with.
    [[nodiscard]] std::string_view trim_start(std::string_view rest) const noexcept;

    // The first place at or after `from` where "var <name>" starts, as
    // text::find_text would find it; npos when there is none.
    [[nodiscard]] std::size_t find(std::string_view name, std::size_t from = 0) const noexcept;

    // find_js_global, read_js_array_raw and read_required_js_array on the page.
    [[nodiscard]] std::optional<std::string_view> find_global(std::string_view name, char open, char close) const;
    [[nodiscard]] std::expected<std::optional<nlohmann::json>, JsonError> read_array_raw(std::string_view name) const;
    [[nodiscard]] std::expected<nlohmann::json, page::text::PageParseError> read_required_array(
        std::string_view name) const;

private:
    std::string_view page_;
    std::vector<std::size_t> places_;
    bool windows_1251_ = false;
};

// A string's text or a number's JSON text; absent for every other value.
[[nodiscard]] std::optional<std::string> js_value_to_text(const nlohmann::json& value);

} // namespace ruzad_ived::page::jsglobals
