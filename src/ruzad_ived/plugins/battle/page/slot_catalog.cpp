#include "ruzad_ived/plugins/battle/page/slot_catalog.hpp"

#include <array>

namespace ruzad_ived::plugins::battle::page::slot_catalog
{

namespace
{

// The mp costs of ids 401 to 405 come from a side table whose values are
// folded into these rows by the generator.
constexpr std::array<SlotCatalogEntry, SLOT_CATALOG_SIZE> ROWS = {
#include "ruzad_ived/plugins/battle/page/slot_catalog_rows.inc"
};

} // namespace

SlotCatalogEntry slot_catalog(std::uint32_t id) noexcept
{
    if (id >= ROWS.size())
    {
        return {};
    }
    return ROWS[id];
}

} // namespace ruzad_ived::plugins::battle::page::slot_catalog
