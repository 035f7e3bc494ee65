/*
 * Prints a stored battle page as JSON. The parser supplies both the record and its JSON form; a
 * parse error goes to standard error with status 1.
 */
#include <iostream>

#include "commands.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace keldmark_page
{

int run_battle(Args args)
{
    namespace battle = ruzad_ived::plugins::battle::page::parser;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto page = battle::parse_battle_page(bytes);
    if (!page)
    {
        std::cerr << "keldmark-page: " << page.error().text() << '\n';
        return 1;
    }
    print_json(battle::battle_page_json(*page));
    return 0;
}

} // namespace keldmark_page
