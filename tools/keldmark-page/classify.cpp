/*
 * Prints the page kind that classify_page finds from a stored page's decoded text and an optional
 * URL.
 */
#include "commands.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_page
{

int run_classify(Args args)
{
    namespace page = ruzad_ived::page;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    // Without a second argument the URL is empty, and the page is classified all the same.
    const std::string_view url = args.size() > 1 ? args[1] : std::string_view();
    const page::PageKind kind = page::classify_page(url, page::text::decode_cp1251(bytes));

    nlohmann::ordered_json out;
    out["kind"] = page::variant_name(kind.variant);
    // The view key appears for inventory pages only; within it, category is null unless the page
    // has one.
    if (kind.variant == page::PageKind::Variant::Inventory)
    {
        nlohmann::ordered_json view;
        view["kind"] = page::inventory_kind_name(kind.view.kind);
        view["category"] = nullptr;
        if (const auto& category = kind.view.category)
        {
            view["category"] = {
                {"kind", category->kind == page::InventoryCategory::Kind::Im ? "Im" : "Wca"},
                {"number", category->number},
            };
        }
        out["view"] = std::move(view);
    }
    out["text"] = page::to_text(kind);
    print_json(out);
    return 0;
}

} // namespace keldmark_page
