#pragma once

// The quest dialog's ajax reply ("QUEST@[pages]@[state]") and the plain
// verdict of the market's ajax replies ("ERROR@message", "SUCCESS@"). Part
// of the page module; all pure.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::fair_quests::page::quest
{

struct QuestChoice
{
    std::string label;
    std::uint32_t id = 0;

    friend bool operator==(const QuestChoice&, const QuestChoice&) = default;
};

// A dialog step the player answers with an action.
struct QuestStep
{
    std::vector<std::string> pages;
    std::string face;
    // Empty when the action array has one element.
    std::string action_text;
    // Never 0.
    std::uint32_t action_number = 0;
    std::uint8_t mode = 0;

    friend bool operator==(const QuestStep&, const QuestStep&) = default;
};

// The quests to pick from, read from the first page.
struct QuestChoices
{
    std::vector<QuestChoice> choices;

    friend bool operator==(const QuestChoices&, const QuestChoices&) = default;
};

using QuestReply = std::variant<QuestStep, QuestChoices>;

struct Refused
{
    std::string message;
    friend bool operator==(const Refused&, const Refused&) = default;
};

struct Success
{
    friend bool operator==(const Success&, const Success&) = default;
};

struct Unrecognised
{
    friend bool operator==(const Unrecognised&, const Unrecognised&) = default;
};

using AjaxVerdict = std::variant<Refused, Success, Unrecognised>;

[[nodiscard]] std::expected<QuestReply, ruzad_ived::page::text::PageParseError> parse_quest_reply(
    std::string_view bytes);

// Every "QSel(id)" link whose id reads, with the link's text. Never fails.
[[nodiscard]] std::vector<QuestChoice> parse_quest_choices(std::string_view text);

// The markers are tested on the reply as it stands, untrimmed.
[[nodiscard]] AjaxVerdict parse_ajax_verdict(std::string_view reply);

} // namespace ruzad_ived::plugins::fair_quests::page::quest
