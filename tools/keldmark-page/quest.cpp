/*
 * Prints a stored quest reply in one of two readings, chosen by the optional second argument.
 * Without it the bytes are parsed as a quest reply, which is either a step or a list of choices;
 * with "verdict" they are decoded and parsed as an ajax verdict.
 */
#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"

#include <variant>

#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_page
{

namespace
{

namespace quest = ruzad_ived::plugins::fair_quests::page::quest;
using nlohmann::ordered_json;

ordered_json choices_json(const std::vector<quest::QuestChoice>& choices)
{
    ordered_json out = ordered_json::array();
    for (const auto& choice : choices)
    {
        out.push_back({{"label", choice.label}, {"id", choice.id}});
    }
    return out;
}

// Has no failure path of its own: a refusal and an unrecognised text are both results, printed
// with exit code 0, so a caller must look at the verdict key and not at the exit code.
int print_verdict(const std::string& bytes)
{
    const auto verdict = quest::parse_ajax_verdict(ruzad_ived::page::text::decode_cp1251(bytes));
    if (const auto* refused = std::get_if<quest::Refused>(&verdict))
    {
        print_json({{"verdict", "Refused"}, {"message", refused->message}});
    }
    else
    {
        print_json({{"verdict", std::holds_alternative<quest::Success>(verdict) ? "Success" : "Unrecognised"}});
    }
    return 0;
}

} // namespace

int run_quest(Args args)
{
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    if (args.size() > 1)
    {
        if (args[1] != "verdict")
        {
            return report_failure("the second argument is \"verdict\" or nothing");
        }
        return print_verdict(bytes);
    }
    const auto reply = quest::parse_quest_reply(bytes);
    if (!reply)
    {
        return report_failure(reply.error().text());
    }
    if (const auto* step = std::get_if<quest::QuestStep>(&*reply))
    {
        print_json({
            {"kind", "Step"},
            {"pages", step->pages},
            {"face", step->face},
            {"action_text", step->action_text},
            {"action_number", step->action_number},
            {"mode", step->mode},
        });
    }
    else
    {
        // std::get throws when the reply holds neither a step nor choices, so a further
        // alternative in the variant needs its own branch before this one.
        print_json({{"kind", "Choices"}, {"choices", choices_json(std::get<quest::QuestChoices>(*reply).choices)}});
    }
    return 0;
}

} // namespace keldmark_page
