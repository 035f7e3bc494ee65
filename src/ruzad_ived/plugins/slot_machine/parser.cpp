#include "ruzad_ived/plugins/slot_machine/parser.hpp"

#include <string>
#include <vector>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/jsglobals.hpp"

namespace ruzad_ived::plugins::slot_machine::parser
{

namespace
{

constexpr std::string_view CALL = "new Roulette(";

std::string_view trim(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    while (!text.empty() && blank(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

// The top-level arguments of a call's argument text, trimmed. Commas inside
// quotes (no escapes in the game's calls), parentheses or brackets do not split.
std::vector<std::string_view> split_arguments(std::string_view text)
{
    std::vector<std::string_view> out;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == quote)
            {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '(' || c == '[')
        {
            ++depth;
        }
        else if (c == ')' || c == ']')
        {
            --depth;
        }
        else if (c == ',' && depth == 0)
        {
            out.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(trim(text.substr(start)));
    return out;
}

std::string_view unquote(std::string_view text)
{
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

std::optional<std::pair<std::string, std::string>> spin_codes(std::string_view page)
{
    const auto literal = page::jsglobals::find_js_global(page, "actions", '[', ']');
    const auto requoted = literal ? page::jsglobals::double_quote_strings(*literal) : std::nullopt;
    const auto value =
        requoted ? page::jsglobals::parse_js_value(*requoted) : std::unexpected(page::jsglobals::JsonError{});
    if (!value || !value->is_array() || value->size() < 2 || !(*value)[0].is_string() || !(*value)[1].is_string())
    {
        return std::nullopt;
    }
    return std::pair{(*value)[0].get<std::string>(), (*value)[1].get<std::string>()};
}

} // namespace

std::optional<types::SlotMachinePage> parse_slot_machine_page(std::string_view body)
{
    if (body.size() <= 12 || body.find(CALL) == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string page = common::cp1251::decode(body);
    const std::size_t call = page.find(CALL);
    const auto args =
        call == std::string::npos
            ? std::nullopt
            : page::jsglobals::balanced_span(std::string_view(page).substr(call + CALL.size() - 1), '(', ')');
    if (!args || args->size() < 2)
    {
        return std::nullopt;
    }
    const auto parts = split_arguments(args->substr(1, args->size() - 2));
    if (parts.size() < 4)
    {
        return std::nullopt;
    }
    auto codes = spin_codes(page);
    if (!codes)
    {
        return std::nullopt;
    }
    return types::SlotMachinePage{
        .jackpot = std::string(unquote(parts[1])),
        .free_vcode = std::move(codes->first),
        .paid_vcode = std::move(codes->second),
        .free_available = parts[2] == "true",
        .enabled = parts[3] == "true",
    };
}

} // namespace ruzad_ived::plugins::slot_machine::parser
