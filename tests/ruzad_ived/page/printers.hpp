/*
 * Writes page records to a test's output as one-line text. GoogleTest finds a PrintTo by
 * argument-dependent lookup, so an overload has to stay in the namespace of the record it prints;
 * moved elsewhere, it would be passed over for the default printer.
 */
#pragma once

// Readable failure output for the page reader records.

#include <ostream>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/map_json.hpp"

namespace ruzad_ived::page::button
{

// An absent link prints as a bare None, which tells it apart from an empty one, printed as a pair
// of quotes.
inline void PrintTo(const PageButton& b, std::ostream* os)
{
    *os << "PageButton { label: \"" << b.label << "\", vcode: \"" << b.vcode
        << "\", link: " << (b.link ? "\"" + *b.link + "\"" : std::string("None")) << ", kind: \"" << b.kind.code()
        << "\" }";
}

} // namespace ruzad_ived::page::button

namespace ruzad_ived::page::city
{

inline void PrintTo(const RepairNeed& r, std::ostream* os)
{
    *os << "RepairNeed { " << r.id << ", " << r.required << ", " << r.delivered << " }";
}

inline void PrintTo(const CityBuilding& b, std::ostream* os)
{
    *os << "CityBuilding { code: \"" << b.code << "\", name: \"" << b.name << "\", repair: [";
    for (const auto& r : b.repair)
    {
        PrintTo(r, os);
        *os << ' ';
    }
    *os << "] }";
}

} // namespace ruzad_ived::page::city

namespace ruzad_ived::page
{

inline void PrintTo(const AdjacentCell& c, std::ostream* os)
{
    *os << "AdjacentCell { vcode: \"" << c.vcode << "\", col: " << c.col << ", row: " << c.row << " }";
}

} // namespace ruzad_ived::page
