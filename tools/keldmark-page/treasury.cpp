/*
 * Parses a stored treasury page and prints its two link lists, the taken items and the filtered
 * value as one JSON object. The link lists go through the same helper and so have the same form.
 */
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"

#include "commands.hpp"
#include "page_json.hpp"

namespace keldmark_page
{

namespace
{

namespace treasury = ruzad_ived::plugins::clan_treasury::page::treasury;
using nlohmann::ordered_json;

// The suffix key is always written, as null when the link has none, so entries can be compared key
// by key.
ordered_json links_json(const std::vector<treasury::TreasuryLink>& links)
{
    ordered_json out = ordered_json::array();
    for (const auto& link : links)
    {
        out.push_back(
            {{"name", link.name}, {"link", link.link}, {"suffix", optional_text(link.suffix)}, {"uid", link.uid}});
    }
    return out;
}

} // namespace

int run_treasury(Args args)
{
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto page = treasury::parse_treasury_page(bytes);
    if (!page)
    {
        return report_failure(page.error().text());
    }
    ordered_json taken = ordered_json::array();
    for (const auto& item : page->taken)
    {
        // Taken items are written with a name and a suffix only, so links_json does not fit them.
        taken.push_back({{"name", item.name}, {"suffix", optional_text(item.suffix)}});
    }
    print_json({
        {"take_links", links_json(page->take_links)},
        {"other_links", links_json(page->other_links)},
        {"taken", std::move(taken)},
        {"filtered", page->filtered},
    });
    return 0;
}

} // namespace keldmark_page
