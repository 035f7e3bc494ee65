#include "ruzad_ived/plugins/chat/parser.hpp"

namespace ruzad_ived::plugins::chat::parser
{

std::optional<std::string_view> text_between(std::string_view text, std::string_view start, std::string_view end)
{
    const auto from = text.find(start);
    if (from == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto body = from + start.size();
    const auto to = text.find(end, body);
    if (to == std::string_view::npos)
    {
        return std::nullopt;
    }
    return text.substr(body, to - body);
}

} // namespace ruzad_ived::plugins::chat::parser
