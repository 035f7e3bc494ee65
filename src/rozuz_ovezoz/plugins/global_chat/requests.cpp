#include "rozuz_ovezoz/plugins/global_chat/requests.hpp"

#include <type_traits>

#include "common/siphash.hpp"

namespace rozuz_ovezoz::plugins::global_chat::requests
{

namespace
{

constexpr std::string_view SESSION_COOKIE = "ZadurAruv";

std::string_view trim(std::string_view text)
{
    constexpr std::string_view BLANKS = " \t\r\n";
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

std::optional<std::string_view> session_value(std::string_view cookie)
{
    while (!cookie.empty())
    {
        const auto end = cookie.find(';');
        const auto pair = cookie.substr(0, end);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == SESSION_COOKIE)
        {
            return trim(pair.substr(eq + 1));
        }
        if (end == std::string_view::npos)
        {
            break;
        }
        cookie.remove_prefix(end + 1);
    }
    return std::nullopt;
}

} // namespace

std::uint64_t credentials_fingerprint(const ChatCredentials& credentials)
{
    // Length-prefixed parts keep ("ab", "c") apart from ("a", "bc").
    std::string material = std::to_string(credentials.nick.size()) + ":" + credentials.nick;
    if (auto value = session_value(credentials.cookie))
    {
        material += "|1:";
        material += *value;
    }
    else
    {
        material += "|0";
    }
    return common::siphash13(material);
}

void refuse_request(GlobalChatRequest& request, std::string_view text)
{
    std::visit(
        [text](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, Ask>)
            {
                (void)r.reply.send(Reply<frames::ServerFrame>{std::string(text)});
            }
            else
            {
                (void)r.reply.send(Reply<Posted>{std::string(text)});
            }
        },
        request);
}

} // namespace rozuz_ovezoz::plugins::global_chat::requests
