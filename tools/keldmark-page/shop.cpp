/*
 * Prints either a shop page or a shop reply, two forms with separate parsers and separate JSON
 * keys. run_shop picks the form from the second argument or, without one, from the bytes
 * themselves.
 */
#include "ruzad_ived/page/shop.hpp"

#include "commands.hpp"
#include "page_json.hpp"

namespace keldmark_page
{

namespace
{

namespace shop = ruzad_ived::page::shop;
using nlohmann::ordered_json;

int print_reply(std::string_view bytes)
{
    const auto reply = shop::parse_shop_reply(bytes);
    if (!reply)
    {
        return report_failure(reply.error().text());
    }
    ordered_json out;
    out["head"] = reply->head;
    out["basic_act"] = reply->basic_act;
    out["items"] = reply->items;
    out["error"] = reply->error ? ordered_json(*reply->error) : ordered_json(nullptr);
    // Not a field of the reply: it is worked out from the items just printed, and is null when
    // they yield no amount.
    const auto money = shop::carried_money(reply->items);
    out["carried_money"] = money ? ordered_json(*money) : ordered_json(nullptr);
    print_json(out);
    return 0;
}

int print_page(std::string_view bytes)
{
    const auto page = shop::parse_shop_page(bytes);
    if (!page)
    {
        return report_failure(page.error().text());
    }
    ordered_json out;
    out["basic_act"] = page->basic_act;
    out["building_code"] = page->building_code ? ordered_json(*page->building_code) : ordered_json(nullptr);
    out["pg_id"] = page->pg_id;
    print_json(out);
    return 0;
}

} // namespace

int run_shop(Args args)
{
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    // A missing and an empty second argument both mean that the form is guessed: bytes containing
    // "var pg_id" are read as a page, others as a reply. A named form skips the guess, so "reply"
    // is obeyed even when that text occurs.
    std::string_view form = args.size() > 1 ? args[1] : std::string_view();
    if (form.empty())
    {
        form = bytes.find("var pg_id") != std::string::npos ? "page" : "reply";
    }
    if (form == "page")
    {
        return print_page(bytes);
    }
    if (form == "reply")
    {
        return print_reply(bytes);
    }
    return report_failure("the form is `page` or `reply`");
}

} // namespace keldmark_page
