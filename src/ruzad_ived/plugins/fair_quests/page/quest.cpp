/*
 * Turns the raw bytes of a quest dialog reply into either a step to answer or a list of quests to
 * choose from, and sorts market replies into refused, successful or unrecognised. A quest reply is
 * decoded, cut into its pages and its state by matching brackets, and then judged by the number in
 * the state's action array. Only the pages are read as strict JSON; the state is picked apart by
 * hand. When the number is missing or zero, the first page is scanned for quest links instead.
 */
#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"

#include <optional>

#include "ruzad_ived/page/forward_find.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"

namespace ruzad_ived::plugins::fair_quests::page::quest
{

namespace
{

using ruzad_ived::page::text::PageParseError;

std::unexpected<PageParseError> shape(std::string what)
{
    return std::unexpected(PageParseError::unexpected_shape(std::move(what)));
}

// The limit passed is the largest 32-bit value, so the narrowing cast loses nothing.
std::optional<std::uint32_t> plus_u32(std::string_view text)
{
    const auto value = ruzad_ived::page::json_fields::parse_plus_decimal(text, 0xFFFF'FFFFU);
    return value ? std::optional(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

// All or nothing: a single element that is not a string fails the whole array, and an empty array
// is accepted.
std::expected<std::vector<std::string>, PageParseError> read_pages(std::string_view text)
{
    auto value = ruzad_ived::page::jsglobals::parse_strict_json(text);
    if (!value)
    {
        return std::unexpected(PageParseError::malformed_json(std::move(value.error().message)));
    }
    if (!value->is_array())
    {
        return std::unexpected(PageParseError::malformed_json("quest pages are not an array of strings"));
    }
    std::vector<std::string> pages;
    for (const auto& page : *value)
    {
        if (!page.is_string())
        {
            return std::unexpected(PageParseError::malformed_json("quest pages are not an array of strings"));
        }
        pages.push_back(page.get<std::string>());
    }
    return pages;
}

} // namespace

std::expected<QuestReply, PageParseError> parse_quest_reply(std::string_view bytes)
{
    // This string must live until the function returns, because every view below points into it.
    // The results copy what they keep.
    const std::string decoded = ruzad_ived::page::text::decode_cp1251(bytes);
    const std::string_view reply = ruzad_ived::page::text::trim(decoded);
    constexpr std::string_view MARKER = "QUEST@";
    if (!reply.starts_with(MARKER))
    {
        return std::unexpected(PageParseError::missing_marker(std::string(MARKER)));
    }
    std::string_view rest = reply.substr(MARKER.size());
    const auto open = rest.find('[');
    if (open == std::string_view::npos)
    {
        return shape("quest reply has no pages");
    }
    // Dropping the text before the bracket makes the pages start at the front of rest, which the
    // later skip by pages_text->size() relies on.
    rest.remove_prefix(open);
    const auto pages_text = ruzad_ived::page::jsglobals::balanced_span(rest, '[', ']');
    if (!pages_text)
    {
        return shape("quest pages are unbalanced");
    }
    const std::string_view after_pages = ruzad_ived::page::text::trim_start(rest.substr(pages_text->size()));
    if (!after_pages.starts_with('@'))
    {
        return shape("quest reply has no state after the pages");
    }
    const auto state = ruzad_ived::page::jsglobals::balanced_span(after_pages.substr(1), '[', ']');
    if (!state)
    {
        return shape("quest state is unbalanced");
    }
    auto pages = read_pages(*pages_text);
    if (!pages)
    {
        return std::unexpected(std::move(pages.error()));
    }
    // Also protects the cut below: with fewer than two characters, size minus 2 would wrap around.
    if (state->size() < 2 || !state->starts_with('[') || !state->ends_with(']'))
    {
        return shape("quest state is not an array");
    }
    const std::string_view inside = state->substr(1, state->size() - 2);
    const auto face_open = inside.find('"');
    // Without a first quote this stays npos, so the one test below covers both a missing opening
    // and a missing closing quote.
    const auto face_close = face_open == std::string_view::npos ? face_open : inside.find('"', face_open + 1);
    if (face_close == std::string_view::npos)
    {
        return shape("quest state has no face");
    }
    // For a state of [0,"face",[1,"x",5]] the search starts after the closing quote of the face
    // and yields [1,"x",5]: mode 1, text x, number 5.
    const auto action = ruzad_ived::page::jsglobals::balanced_span(inside.substr(face_close + 1), '[', ']');
    if (!action)
    {
        return shape("quest state has no action array");
    }
    const auto elements = ruzad_ived::page::text::split(action->substr(1, action->size() - 2), ',');
    // The mode is checked before the kind of reply is decided, so an unreadable mode fails a list
    // of choices too. The limit of 255 lets it fit the step's 8-bit field.
    const auto mode = ruzad_ived::page::json_fields::parse_plus_decimal(elements[0], 255);
    if (!mode)
    {
        return shape("quest mode is not a number");
    }
    std::optional<std::uint32_t> number;
    if (elements.size() >= 3)
    {
        number = plus_u32(ruzad_ived::page::text::trim(elements[2]));
    }
    // An action array with fewer than three elements, an unreadable number and a 0 all mean a list
    // of choices. This is what keeps a step's action_number from being 0. A reply with no pages
    // gives an empty list, not an error.
    if (!number || *number == 0)
    {
        return QuestChoices{
            parse_quest_choices(pages->empty() ? std::string_view() : std::string_view(pages->front()))};
    }
    std::string_view action_text = elements.size() >= 2 ? elements[1] : std::string_view();
    // Strips every quote at each end, not just one pair, so a quoted empty text becomes empty.
    while (action_text.starts_with('"'))
    {
        action_text.remove_prefix(1);
    }
    while (action_text.ends_with('"'))
    {
        action_text.remove_suffix(1);
    }
    return QuestStep{
        .pages = std::move(*pages),
        .face = std::string(inside.substr(face_open + 1, face_close - face_open - 1)),
        .action_text = std::string(action_text),
        .action_number = *number,
        .mode = static_cast<std::uint8_t>(*mode),
    };
}

// For <a onclick="QSel(637)">Name</a> the id is read between the parentheses, and the label runs
// from the next > to the following </a>, giving 637 and Name.
std::vector<QuestChoice> parse_quest_choices(std::string_view text)
{
    constexpr std::string_view CALL = "QSel(";
    std::vector<QuestChoice> choices;
    // Counted first so the list is allocated once: grown by doubling, a page
    // of many calls spent most of its time moving the list and faulting in
    // its fresh copies.
    std::size_t calls = 0;
    for (auto at = text.find(CALL); at != std::string_view::npos; at = text.find(CALL, at + CALL.size()))
    {
        ++calls;
    }
    choices.reserve(calls);
    // The searches below only move forward, so each keeps its place.
    ruzad_ived::page::forward_find::ForwardFind next_gt(text, ">");
    ruzad_ived::page::forward_find::ForwardFind next_link_end(text, "</a>");
    std::size_t from = 0;
    while (true)
    {
        const auto at = text.find(CALL, from);
        if (at == std::string_view::npos)
        {
            return choices;
        }
        const auto args = at + CALL.size();
        const auto close = text.find(')', args);
        // With no closing parenthesis from here on, no later call could be complete either, so the
        // scan ends with what it has.
        if (close == std::string_view::npos)
        {
            return choices;
        }
        // Moves on before the id is judged; otherwise an unreadable id would make the loop find
        // the same call forever.
        from = close;
        const auto id = plus_u32(ruzad_ived::page::text::trim(text.substr(args, close - args)));
        if (!id)
        {
            continue;
        }
        std::string label;
        // The positions asked for never go back, because close grows with each call, as the
        // forward-only searches need. A link without > or </a> is still kept, with an empty label.
        if (const auto gt = next_gt(close); gt != std::string_view::npos)
        {
            if (const auto end = next_link_end(gt + 1); end != std::string_view::npos)
            {
                label = std::string(ruzad_ived::page::text::trim(text.substr(gt + 1, end - gt - 1)));
            }
        }
        choices.push_back({std::move(label), *id});
    }
}

// Leading white space makes a reply Unrecognised. The 6 is the length of "ERROR@"; whatever
// follows "SUCCESS@" is ignored.
AjaxVerdict parse_ajax_verdict(std::string_view reply)
{
    if (reply.starts_with("ERROR@"))
    {
        return Refused{std::string(ruzad_ived::page::text::trim(reply.substr(6)))};
    }
    if (reply.starts_with("SUCCESS@"))
    {
        return Success{};
    }
    return Unrecognised{};
}

} // namespace ruzad_ived::plugins::fair_quests::page::quest
