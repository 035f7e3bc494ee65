/*
 * Decodes the page from windows-1251 and cuts the first argument out of its first "FlashPass("
 * call, answering none as soon as one step fails.
 */
#include "ruzad_ived/login/flash.hpp"

#include <algorithm>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::login::flash
{

std::optional<std::string> parse_flash_pass(std::string_view bytes)
{
    const std::string page = page::text::decode_cp1251(bytes);
    constexpr std::string_view CALL = "FlashPass(";
    const auto at = page.find(CALL);
    if (at == std::string::npos)
    {
        return std::nullopt;
    }
    // The span has to begin at the opening bracket, hence the minus one: "FlashPass(123, 'a')"
    // gives "(123, 'a')", and the next step strips both brackets.
    const auto call = page::jsglobals::balanced_span(std::string_view(page).substr(at + CALL.size() - 1), '(', ')');
    if (!call)
    {
        return std::nullopt;
    }
    const std::string_view args = call->substr(1, call->size() - 2);
    const std::string_view nid = page::text::trim(args.substr(0, args.find(',')));
    if (nid.empty() || !std::ranges::all_of(nid, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return std::nullopt;
    }
    return std::string(nid);
}

} // namespace ruzad_ived::login::flash
