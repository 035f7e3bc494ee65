/*
 * Decodes a stored page once and runs three vitals readers over the same text. A reader that finds
 * nothing prints null, which is not a failure: three nulls still exit with 0.
 */
#include "ruzad_ived/page/vitals.hpp"

#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_page
{

int run_vitals(Args args)
{
    namespace vitals = ruzad_ived::page::vitals;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const std::string page = ruzad_ived::page::text::decode_cp1251(bytes);
    print_json({
        {"ins_HP", optional_vitals(vitals::parse_ins_hp(page))},
        {"inshp", optional_vitals(vitals::parse_inshp(page))},
        {"hpmp", optional_vitals(vitals::read_page_vitals(page))},
    });
    return 0;
}

} // namespace keldmark_page
