#pragma once

// The buttons of a game page and the self-description of a building page.
// Every action goes through "main.php" with a short button code and a
// one-time action code ("vcode"). All pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::button
{

// The kind of a button, named after its button code.
class PageButtonKind
{
public:
    enum class Variant : std::uint8_t
    {
        Inf,
        Inv,
        Ret,
        Dep,
        Look,
        Fis,
        Fig,
        Dri,
        Dig,
        Que,
        Up,
        // Any other code, carried as text (the empty code too).
        Other,
    };

    PageButtonKind(Variant variant)
        : variant_(variant)
    {}

    [[nodiscard]] static PageButtonKind other(std::string code)
    {
        PageButtonKind kind(Variant::Other);
        kind.other_ = std::move(code);
        return kind;
    }

    [[nodiscard]] Variant variant() const noexcept
    {
        return variant_;
    }

    // "inf", "up" ... or the carried text.
    [[nodiscard]] std::string_view code() const noexcept;

    // Inf, Inv, Ret, Dep and Up: the kinds whose buttons are pressed by a
    // built link.
    [[nodiscard]] bool has_built_link() const noexcept;

    friend bool operator==(const PageButtonKind&, const PageButtonKind&) = default;

private:
    Variant variant_;
    std::string other_;
};

struct PageButton
{
    // Empty when the page gives no caption.
    std::string label;
    // Empty when the link carries none.
    std::string vcode;
    std::optional<std::string> link;
    PageButtonKind kind = PageButtonKind::Variant::Other;

    friend bool operator==(const PageButton&, const PageButton&) = default;
};

// Each trimmed, absent when empty.
struct BuildingInfo
{
    std::optional<std::string> code;
    std::optional<std::string> object_name;
    std::optional<std::string> name;

    friend bool operator==(const BuildingInfo&, const BuildingInfo&) = default;
};

struct BuildingPage
{
    std::string up_link;
    std::string name;

    friend bool operator==(const BuildingPage&, const BuildingPage&) = default;
};

// "main.php?get_id=56&act=10&go=" + code + "&vcode=" + vcode, unescaped.
[[nodiscard]] std::string button_link(std::string_view code, std::string_view vcode);

[[nodiscard]] PageButtonKind map_button_from_code(std::string_view code);

// The text after the first "location='" of a tag, up to the next quote.
[[nodiscard]] std::optional<std::string> read_location_link(std::string_view tag);

// The "<input" tags with an onclick link that names a "go" code, in page
// order.
[[nodiscard]] std::vector<PageButton> read_html_buttons(std::string_view page);

// The input buttons, or else the buttons of the "buttons" and "objActions"
// globals in byte order of their codes.
[[nodiscard]] std::vector<PageButton> read_page_buttons(std::string_view page);

// The link of the first "mapbt" entry with the kind's code.
[[nodiscard]] std::optional<std::string> map_button_link(std::string_view page, const PageButtonKind& kind);

// The first wanted kind the page offers a link for: its button, then (for
// Inf, Inv and Up) the "vcode" global, then "mapbt".
[[nodiscard]] std::optional<std::pair<PageButtonKind, std::string>> resolve_button_link(
    std::string_view page,
    std::span<const PageButtonKind> wanted);

// The same with the page's buttons already read (`read_page_buttons`), for a
// caller that resolves several kinds of one page.
[[nodiscard]] std::optional<std::pair<PageButtonKind, std::string>> resolve_button_link(
    std::string_view page,
    std::span<const PageButton> buttons,
    std::span<const PageButtonKind> wanted);

[[nodiscard]] std::optional<std::string> find_button(std::string_view page, const PageButtonKind& kind);

// Element 1 of the "basic_act" array global of the page bytes.
[[nodiscard]] std::expected<std::string, text::PageParseError> read_listing_code(std::string_view bytes);

[[nodiscard]] BuildingInfo read_building_info(std::string_view page);

// A page no classifier marker knows, with a "build" global and an Up
// button.
[[nodiscard]] std::optional<BuildingPage> read_building_page(std::string_view bytes);

} // namespace ruzad_ived::page::button
