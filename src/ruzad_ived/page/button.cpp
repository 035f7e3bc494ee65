/*
 * Finds the buttons of a page and works out the link behind a wanted one. Input tags are read
 * first, and the "buttons" and "objActions" globals are joined only when the tags give no button.
 * resolve_button_link then tries the buttons found, the "vcode" global and the "mapbt" global for
 * one wanted kind after another. PageGlobals holds the state these steps share: the page text,
 * whether it is still windows-1251, the marks already searched for and the globals parsed on first
 * use.
 */
#include "ruzad_ived/page/button.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/button_globals.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/page.hpp"

namespace ruzad_ived::page::button
{

namespace
{

using nlohmann::json;
using Variant = PageButtonKind::Variant;

// Indexed by the numeric value of Variant, in both directions: code() reads by it and
// map_button_from_code casts an index back. The order must therefore follow the enum, and Other
// has no entry.
constexpr std::array<std::string_view, 11> CODES = {
    "inf",
    "inv",
    "ret",
    "dep",
    "look",
    "fis",
    "fig",
    "dri",
    "dig",
    "que",
    "up",
};

// The name read_building_page gives to a building whose own name is missing or blank.
constexpr std::string_view UNKNOWN_BUILDING = "неизвестное здание";

// Text that is blank after trimming counts as absent, so a caller needs no second check for an
// empty string.
std::optional<std::string> trimmed_text(const json* value)
{
    const auto text = json_fields::string_view_of(value);
    if (!text)
    {
        return std::nullopt;
    }
    const auto trimmed = text::trim(*text);
    if (trimmed.empty())
    {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// The action code of the "vcode" global for Inf, Inv and Up.
std::optional<std::string> vcode_global_code(PageGlobals& globals, Variant variant)
{
    std::size_t index = 0;
    switch (variant)
    {
        case Variant::Inf:
            index = 0;
            break;
        case Variant::Inv:
            index = 1;
            break;
        case Variant::Up:
            index = 2;
            break;
        default:
            // Other kinds have no place in "vcode"; leaving here also spares them the parsing of
            // the global.
            return std::nullopt;
    }
    const auto& vcode = globals.vcode();
    if (!vcode)
    {
        return std::nullopt;
    }
    // The array may be shorter than the index, which gives a null pointer.
    const json* entry = json_fields::element(*vcode, index);
    if (entry == nullptr)
    {
        return std::nullopt;
    }
    std::optional<std::string_view> code;
    // An entry comes in two shapes: an array with the code at element 1, or the code itself as a
    // string. The bare string is accepted only on a page that holds "view_arena()"; any other
    // shape leaves the code unset.
    if (entry->is_array())
    {
        code = json_fields::string_view_of(json_fields::element(*entry, 1));
    }
    else if (entry->is_string() && globals.contains("view_arena()"))
    {
        code = json_fields::string_view_of(entry);
    }
    if (!code || code->empty())
    {
        return std::nullopt;
    }
    return std::string(*code);
}

std::optional<std::string> map_button_link(PageGlobals& globals, const PageButtonKind& kind)
{
    const auto& mapbt = globals.mapbt();
    if (!mapbt || !mapbt->is_array())
    {
        return std::nullopt;
    }
    for (const json& entry : *mapbt)
    {
        // An entry without a text code yields an empty optional, which differs from any code, so
        // it is skipped like a code that does not match. Element 0 is the code and element 2 the
        // action code.
        if (json_fields::string_view_of(json_fields::element(entry, 0)) != kind.code())
        {
            continue;
        }
        // Only the first entry with the code counts.
        const auto vcode = json_fields::string_view_of(json_fields::element(entry, 2));
        if (!vcode || vcode->empty())
        {
            return std::nullopt;
        }
        return button_link(kind.code(), *vcode);
    }
    return std::nullopt;
}

} // namespace

std::string_view PageButtonKind::code() const noexcept
{
    if (variant_ == Variant::Other)
    {
        // This view points into the object itself, so it must not outlive the kind; the views from
        // CODES have no such limit.
        return other_;
    }
    return CODES[static_cast<std::size_t>(variant_)];
}

// global_buttons asks this before it makes a link from code and action code. A button of another
// kind stays in its list without a link, and resolve_button_link then goes on to the page's
// globals.
bool PageButtonKind::has_built_link() const noexcept
{
    switch (variant_)
    {
        case Variant::Inf:
        case Variant::Inv:
        case Variant::Ret:
        case Variant::Dep:
        case Variant::Up:
            return true;
        default:
            return false;
    }
}

std::string button_link(std::string_view code, std::string_view vcode)
{
    return fmt::format("main.php?get_id=56&act=10&go={}&vcode={}", code, vcode);
}

PageButtonKind map_button_from_code(std::string_view code)
{
    for (std::size_t i = 0; i < CODES.size(); ++i)
    {
        if (CODES[i] == code)
        {
            return PageButtonKind(static_cast<Variant>(i));
        }
    }
    // An unlisted code is kept as text, so code() gives it back and map_button_link can still look
    // it up in "mapbt".
    return PageButtonKind::other(std::string(code));
}

// Ends with the opening quote, so a link starts right after the mark.
constexpr std::string_view LOCATION_MARK = "location='";

namespace
{

// The globals of `page_mark_set()`, in its order after LOCATION_MARK.
constexpr std::array<std::string_view, 3> MARKED_GLOBALS = {"buttons", "vcode", "mapbt"};

// Returns a view into `tag`. From location='main.php?go=inv' it gives main.php?go=inv; a tag
// without the closing quote gives nothing rather than its remaining text.
std::optional<std::string_view> location_link(std::string_view tag)
{
    const auto at = text::find_text(tag, LOCATION_MARK);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto start = at + LOCATION_MARK.size();
    const auto end = tag.find('\'', start);
    if (end == std::string_view::npos)
    {
        return std::nullopt;
    }
    return tag.substr(start, end - start);
}

} // namespace

// Copies the link, so the result may outlive the tag.
std::optional<std::string> read_location_link(std::string_view tag)
{
    const auto link = location_link(tag);
    return link ? std::optional<std::string>(*link) : std::nullopt;
}

namespace
{

// The input buttons of a page's text, each piece taken into a button passed
// through `decoded`: the marks are ASCII, so the text may be the decoded page
// or its windows-1251 bytes. `holds_link_mark` is whether the text holds
// LOCATION_MARK.
template <class Decoded>
std::vector<PageButton> read_input_buttons(std::string_view page, bool holds_link_mark, const Decoded& decoded)
{
    constexpr std::string_view INPUT = "<input";
    constexpr std::string_view VALUE = "value=\"";
    std::vector<PageButton> buttons;
    // Every button's tag holds its link, so a page without the link's mark
    // has none, however many inputs it holds.
    if (!holds_link_mark)
    {
        return buttons;
    }
    // The string search would stop at every "<" of the page.
    for (auto at = text::find_text(page, INPUT); at != std::string_view::npos;)
    {
        const auto start = at + INPUT.size();
        // The next input is located before this one is read, so that it bounds the tag: an input
        // that is never closed cannot pick up the link of its successor.
        const auto next = text::find_text(page, INPUT, start);
        std::string_view tag = page.substr(start, next == std::string_view::npos ? next : next - start);
        // When there is no ">", find gives npos and the tag stays as it was.
        tag = tag.substr(0, tag.find('>'));
        // Moved on before the checks below, because each `continue` would otherwise come back to
        // the same input.
        at = next;

        // Most inputs of a page are no buttons: their link stays a view.
        const auto link = location_link(tag);
        if (!link)
        {
            continue;
        }
        const auto go = text::query_param(*link, "go");
        if (!go)
        {
            continue;
        }
        PageButton button{.label = {}, .vcode = {}, .link = {}, .kind = map_button_from_code(decoded(*go))};
        // A link without an action code still makes a button, with an empty vcode; it is the "go"
        // parameter that makes an input a button.
        button.vcode = decoded(text::query_param(*link, "vcode").value_or(""));
        if (const auto value = tag.find(VALUE); value != std::string_view::npos)
        {
            const auto label_start = value + VALUE.size();
            // A value whose closing quote is missing leaves the label empty and keeps the button.
            if (const auto quote = tag.find('"', label_start); quote != std::string_view::npos)
            {
                button.label = decoded(tag.substr(label_start, quote - label_start));
            }
        }
        // The page's own link is kept whole instead of being rebuilt from its parts, so further
        // parameters survive.
        button.link = decoded(*link);
        buttons.push_back(std::move(button));
    }
    return buttons;
}

// The buttons of the "buttons" and "objActions" objects.
std::vector<PageButton> global_buttons(const json& labels, const json& actions)
{
    std::vector<PageButton> buttons;
    // nlohmann keeps object members in byte order of their names.
    for (const auto& [code, label] : labels.items())
    {
        // The two objects are joined by code, led by the labels: {"dig": "A", "inv": "B"} with
        // actions {"inv": "abc"} gives the inv button alone. An action without a label is never
        // looked at.
        const auto action = actions.find(code);
        if (action == actions.end() || !action->is_string() || action->get_ref<const std::string&>().empty())
        {
            continue;
        }
        PageButton button{.label = {}, .vcode = {}, .link = {}, .kind = map_button_from_code(code)};
        button.vcode = action->get<std::string>();
        if (label.is_string())
        {
            button.label = label.get<std::string>();
        }
        if (button.kind.has_built_link())
        {
            button.link = button_link(code, button.vcode);
        }
        buttons.push_back(std::move(button));
    }
    return buttons;
}

// The same with the globals read by `find_value`, as
// `json_fields::find_js_value` reads them.
template <class FindValue>
std::vector<PageButton> read_global_buttons(const FindValue& find_value)
{
    // "objActions" is looked up only once "buttons" has proved to be an object, which spares a
    // page without labels the second search.
    const std::optional<json> labels = find_value("buttons");
    if (!labels || !labels->is_object())
    {
        return {};
    }
    const std::optional<json> actions = find_value("objActions");
    if (!actions || !actions->is_object())
    {
        return {};
    }
    return global_buttons(*labels, *actions);
}

} // namespace

// Expects decoded text, so the pieces are merely copied.
std::vector<PageButton> read_html_buttons(std::string_view page)
{
    return read_input_buttons(
        page,
        text::find_text(page, LOCATION_MARK) != std::string_view::npos,
        [](std::string_view piece) { return std::string(piece); });
}

std::vector<PageButton> read_page_buttons(std::string_view page)
{
    auto buttons = read_html_buttons(page);
    if (!buttons.empty())
    {
        return buttons;
    }
    return read_global_buttons([&](std::string_view name) { return json_fields::find_js_value(page, name, '{', '}'); });
}

// Works like the overload for decoded text, but on raw bytes too: the pieces that end up in a
// button are decoded one by one, and marks known beforehand spare the scan for the link mark.
std::vector<PageButton> read_page_buttons(PageGlobals& globals)
{
    auto buttons = read_input_buttons(globals.text(), globals.holds_link_mark(), [&](std::string_view piece) {
        return globals.decoded(piece);
    });
    if (!buttons.empty())
    {
        return buttons;
    }
    return read_global_buttons([&](std::string_view name) { return globals.find_value(name, '{', '}'); });
}

std::optional<std::string> map_button_link(std::string_view page, const PageButtonKind& kind)
{
    PageGlobals globals(page);
    return map_button_link(globals, kind);
}

// The order is a contract: LOCATION_MARK is at place 0 and the name at place i of MARKED_GLOBALS
// at i + 1. The places passed to PageGlobals::of_bytes must follow it. The set is built once, on
// the first call.
const common::LiteralSet& page_mark_set()
{
    static const common::LiteralSet set = [] {
        std::vector<std::string> texts{std::string(LOCATION_MARK)};
        for (const std::string_view name : MARKED_GLOBALS)
        {
            texts.push_back(fmt::format("var {}", name));
        }
        return common::LiteralSet(std::move(texts));
    }();
    return set;
}

PageGlobals PageGlobals::of_bytes(std::string_view bytes, std::span<const std::size_t> marks)
{
    static_assert(MARKS == 1 + MARKED_GLOBALS.size());
    PageGlobals globals = of_bytes(bytes);
    // Marks found in the bytes say nothing of a page decoded from them.
    if (globals.windows_1251_ && marks.size() == MARKS)
    {
        // The places are copied, so the caller's span may end after this call. A span of another
        // length is ignored, and the marks are then searched for when needed.
        std::array<std::size_t, MARKS> known{};
        std::ranges::copy(marks, known.begin());
        globals.marks_ = known;
    }
    return globals;
}

PageGlobals PageGlobals::of_bytes(std::string_view bytes)
{
    if (common::cp1251::has_byte_order_mark(bytes))
    {
        // The decoded page lives on the heap so that its characters keep their address when the
        // PageGlobals is moved; `globals` was built on a view of them.
        auto page = std::make_unique<const std::string>(text::decode_cp1251(bytes));
        PageGlobals globals(*page);
        globals.decoded_page_ = std::move(page);
        return globals;
    }
    // Nothing is copied here: the caller must keep the bytes alive for as long as the globals are
    // used.
    PageGlobals globals(bytes);
    globals.windows_1251_ = true;
    return globals;
}

const jsglobals::PageVars& PageGlobals::vars()
{
    if (!vars_)
    {
        // The scan for the page's globals is put off to the first lookup, so a page settled by its
        // marks or input tags never pays for it.
        vars_ = windows_1251_ ? jsglobals::PageVars::of_windows_1251(text_) : jsglobals::PageVars(text_);
    }
    return *vars_;
}

// True is certain, false only means unknown: without marks, or for a name outside MARKED_GLOBALS
// such as "objActions", the page still has to be searched. For "mapbt", at index 2, the place
// tested is 3.
bool PageGlobals::lacks_global(std::string_view name) const noexcept
{
    if (!marks_)
    {
        return false;
    }
    const auto named = std::ranges::find(MARKED_GLOBALS, name);
    return named != MARKED_GLOBALS.end() &&
           (*marks_)[1 + static_cast<std::size_t>(named - MARKED_GLOBALS.begin())] == common::LiteralSet::NPOS;
}

std::optional<json> PageGlobals::find_value(std::string_view name, char open, char close)
{
    // A global whose "var <name>" the page lacks has no literal: the page's
    // "var " places are not needed to tell.
    if (lacks_global(name))
    {
        return std::nullopt;
    }
    const auto literal = vars().find_global(name, open, close);
    if (!literal)
    {
        return std::nullopt;
    }
    // The literal is cut out of the raw bytes and decoded just before parsing, so the rest of the
    // page is never converted.
    auto value = windows_1251_ ? jsglobals::parse_js_value(decoded(*literal)) : jsglobals::parse_js_value(*literal);
    // A literal that does not parse looks to the caller like a global that is not there.
    if (!value)
    {
        return std::nullopt;
    }
    return std::move(*value);
}

// Text that is already decoded is only copied, as a second decoding would garble its non-ASCII
// letters.
std::string PageGlobals::decoded(std::string_view piece) const
{
    return windows_1251_ ? common::cp1251::decode_windows_1251(piece) : std::string(piece);
}

// The needle has to be ASCII, since the text searched may be windows-1251 bytes, in which other
// letters are encoded differently.
bool PageGlobals::contains(std::string_view ascii) const noexcept
{
    return text::find_text(text_, ascii) != std::string_view::npos;
}

bool PageGlobals::holds_link_mark() const noexcept
{
    // Place 0 is that of LOCATION_MARK in page_mark_set().
    return marks_ ? (*marks_)[0] != common::LiteralSet::NPOS
                  : text::find_text(text_, LOCATION_MARK) != std::string_view::npos;
}

const std::optional<json>& PageGlobals::vcode()
{
    // Two optionals are nested: the outer one tells whether the global was read, the inner one
    // whether it was found. A page without "vcode" is thus searched once, not at every call.
    if (!vcode_)
    {
        vcode_ = find_value("vcode", '[', ']');
    }
    return *vcode_;
}

const std::optional<json>& PageGlobals::mapbt()
{
    if (!mapbt_)
    {
        mapbt_ = find_value("mapbt", '[', ']');
    }
    return *mapbt_;
}

std::optional<std::pair<PageButtonKind, std::string>> resolve_button_link(
    std::string_view page,
    std::span<const PageButtonKind> wanted)
{
    return resolve_button_link(page, read_page_buttons(page), wanted);
}

// `buttons` should come from this same page, because the kinds they leave without a link are
// looked up in its globals.
std::optional<std::pair<PageButtonKind, std::string>> resolve_button_link(
    std::string_view page,
    std::span<const PageButton> buttons,
    std::span<const PageButtonKind> wanted)
{
    PageGlobals globals(page);
    return resolve_button_link(globals, buttons, wanted);
}

std::optional<std::pair<PageButtonKind, std::string>> resolve_button_link(
    PageGlobals& globals,
    std::span<const PageButton> buttons,
    std::span<const PageButtonKind> wanted)
{
    // The order of `wanted` is the order of preference, and all three sources are tried for a kind
    // before the next one. With wanted {Up, Inv}, an Up code in "vcode" wins over an Inv button
    // that has a link.
    for (const PageButtonKind& kind : wanted)
    {
        for (const PageButton& button : buttons)
        {
            if (button.kind == kind)
            {
                if (button.link && !button.link->empty())
                {
                    return std::pair(kind, *button.link);
                }
                // Only the first button of a kind counts. If it has no link the globals are asked,
                // and later buttons of the same kind are not.
                break;
            }
        }
        if (const auto code = vcode_global_code(globals, kind.variant()))
        {
            return std::pair(kind, button_link(kind.code(), *code));
        }
        if (auto link = map_button_link(globals, kind))
        {
            return std::pair(kind, std::move(*link));
        }
    }
    return std::nullopt;
}

std::optional<std::string> find_button(std::string_view page, const PageButtonKind& kind)
{
    // The single kind is viewed as a span of one, so no container is needed.
    auto found = resolve_button_link(page, std::span(&kind, 1));
    if (!found)
    {
        return std::nullopt;
    }
    return std::move(found->second);
}

std::expected<std::string, text::PageParseError> read_listing_code(std::string_view bytes)
{
    const auto page = text::decode_cp1251(bytes);
    auto basic_act = jsglobals::read_js_array(page, "basic_act");
    if (!basic_act)
    {
        return std::unexpected(std::move(basic_act.error()));
    }
    // Two layers are opened in turn: the outer one holds a read error, the inner one is empty when
    // the page has no such array. Both must be passed before the array itself is used.
    if (!*basic_act)
    {
        return std::unexpected(text::PageParseError::missing_marker("basic_act"));
    }
    const auto code = json_fields::string_view_of(json_fields::element(**basic_act, 1));
    if (!code || code->empty())
    {
        return std::unexpected(text::PageParseError::unexpected_shape("basic_act has no listing code"));
    }
    return std::string(*code);
}

// The fields are filled independently, so a page may give an object name without a building code.
// Whatever is missing, blank or no text stays unset.
BuildingInfo read_building_info(std::string_view page)
{
    BuildingInfo info;
    if (const auto build = json_fields::find_js_value(page, "build", '[', ']'))
    {
        info.code = trimmed_text(json_fields::element(*build, 9));
        info.name = trimmed_text(json_fields::element(*build, 8));
    }
    if (const auto object = json_fields::find_js_value(page, "objInfo", '{', '}'); object && object->is_object())
    {
        const auto name = object->find("name");
        if (name != object->end())
        {
            info.object_name = trimmed_text(&*name);
        }
    }
    return info;
}

std::optional<BuildingPage> read_building_page(std::string_view bytes)
{
    // Pages that classify_page recognises are turned away first, so a building page is one it
    // leaves Unknown.
    if (bytes.size() <= 8 || classify_page("main.php", bytes).variant != PageKind::Variant::Unknown)
    {
        return std::nullopt;
    }
    // The mark is ASCII, so the raw bytes can be searched and a page without it is never decoded.
    if (text::find_text(bytes, "var build") == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto page = text::decode_cp1251(bytes);
    auto up = find_button(page, PageButtonKind::Variant::Up);
    // A building without a way up gives no result at all, while a missing name is replaced below.
    if (!up)
    {
        return std::nullopt;
    }
    auto name = read_building_info(page).name;
    return BuildingPage{
        .up_link = std::move(*up),
        .name = name ? std::move(*name) : std::string(UNKNOWN_BUILDING),
    };
}

} // namespace ruzad_ived::page::button
