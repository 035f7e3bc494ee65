#pragma once

// The link lookups of `button.hpp` for a caller that resolves several kinds
// of one page: the page's "var " places are found once, and the "vcode" and
// "mapbt" globals are each read on first use and kept, where every read walks
// the whole page. Built from the page bytes, they read the windows-1251 bytes
// as they are and decode only what they take. All pure.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/literal_set.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/jsglobals.hpp"

namespace ruzad_ived::page::button
{

// What the lookups look for in a whole page, for a caller that finds these
// texts in the page together with texts of its own: the input buttons' link
// mark, then "var " and the names of the "buttons", "vcode" and "mapbt"
// globals.
[[nodiscard]] const common::LiteralSet& page_mark_set();

class PageGlobals
{
public:
    // A decoded page, which must outlive the globals.
    explicit PageGlobals(std::string_view page)
        : text_(page)
    {}

    // Page bytes as `text::decode_cp1251` reads them, which must outlive the
    // globals. Every mark the lookups look for is ASCII, which windows-1251
    // bytes hold as the decoded page does; bytes with a byte-order mark are
    // decoded whole first.
    [[nodiscard]] static PageGlobals of_bytes(std::string_view bytes);

    // The same with the marks found already: `marks` is what
    // `page_mark_set().find_first(bytes)` gives. Where they are not read
    // (marks of another length, or bytes decoded whole) the page is searched.
    [[nodiscard]] static PageGlobals of_bytes(std::string_view bytes, std::span<const std::size_t> marks);

    // As `json_fields::find_js_value` reads them from the decoded page.
    [[nodiscard]] const std::optional<nlohmann::json>& vcode();
    [[nodiscard]] const std::optional<nlohmann::json>& mapbt();
    // Any other global, read each time it is asked for.
    [[nodiscard]] std::optional<nlohmann::json> find_value(std::string_view name, char open, char close);

    // The text searched: the decoded page, or the page's windows-1251 bytes.
    [[nodiscard]] std::string_view text() const noexcept
    {
        return text_;
    }

    // A piece of `text()` as the decoded page has it.
    [[nodiscard]] std::string decoded(std::string_view piece) const;

    // Whether the decoded page holds an ASCII text.
    [[nodiscard]] bool contains(std::string_view ascii) const noexcept;

    // Whether `text()` holds the input buttons' link mark.
    [[nodiscard]] bool holds_link_mark() const noexcept;

private:
    static constexpr std::size_t MARKS = 4;

    const jsglobals::PageVars& vars();

    // Whether `text()` surely lacks "var <name>", from the marks found.
    [[nodiscard]] bool lacks_global(std::string_view name) const noexcept;

    // The whole page decoded, for bytes with a byte-order mark.
    std::unique_ptr<const std::string> decoded_page_;
    std::string_view text_;
    bool windows_1251_ = false;
    std::optional<jsglobals::PageVars> vars_;
    std::optional<std::optional<nlohmann::json>> vcode_;
    std::optional<std::optional<nlohmann::json>> mapbt_;
    // Where each text of `page_mark_set()` first is in `text()`, when known.
    std::optional<std::array<std::size_t, MARKS>> marks_;
};

// What `read_page_buttons` gives for the page, read through `globals`.
[[nodiscard]] std::vector<PageButton> read_page_buttons(PageGlobals& globals);

// What `resolve_button_link` gives, the globals read through `globals`.
[[nodiscard]] std::optional<std::pair<PageButtonKind, std::string>> resolve_button_link(
    PageGlobals& globals,
    std::span<const PageButton> buttons,
    std::span<const PageButtonKind> wanted);

} // namespace ruzad_ived::page::button
