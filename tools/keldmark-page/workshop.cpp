/*
 * Parses a stored craft page and prints whichever of its three forms it turned out to be: a form
 * with resources, an out of stock notice or a list of recipes. The kind key names the form and
 * decides which other keys follow.
 */
#include <variant>

#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"

namespace keldmark_page
{

int run_workshop(Args args)
{
    namespace craft = ruzad_ived::plugins::craft::page::craft;
    using nlohmann::ordered_json;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto page = craft::parse_craft_page(bytes);
    if (!page)
    {
        return report_failure(page.error().text());
    }
    if (const auto* form = std::get_if<craft::FresForm>(&*page))
    {
        ordered_json resources = ordered_json::array();
        for (const auto& resource : form->resources)
        {
            resources.push_back({{"name", resource.name}, {"id", resource.id}, {"amount", resource.amount}});
        }
        // The start_url is not read from the page: it is built from the parsed form with both
        // further arguments left empty, which shows that the form can be turned into a URL.
        print_json({
            {"kind", "Form"},
            {"vcode", form->vcode},
            {"resources", std::move(resources)},
            {"get_id", form->get_id},
            {"rtype", form->rtype},
            {"seconds_left", form->seconds_left},
            {"start_url", craft::build_craft_start_url(*form, {}, {})},
        });
    }
    else if (std::holds_alternative<craft::OutOfStock>(*page))
    {
        print_json({{"kind", "OutOfStock"}});
    }
    else
    {
        ordered_json rows = ordered_json::array();
        // Reached once the other two forms are ruled out; std::get throws if the variant holds
        // anything but Recipes.
        for (const auto& row : std::get<craft::Recipes>(*page).rows)
        {
            rows.push_back({
                {"name", row.name},
                {"resource_ids", row.resource_ids},
                {"link", row.link},
                {"recid", row.recid},
                {"seconds", row.seconds},
            });
        }
        print_json({{"kind", "Recipes"}, {"rows", std::move(rows)}});
    }
    return 0;
}

} // namespace keldmark_page
