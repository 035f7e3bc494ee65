/*
 * Finds a compiled text by binary search, which works only while ALL_TEXTS is ordered by the same
 * byte comparison of file names.
 */
#include "rozuz_ovezoz/proxy/injected.hpp"

#include <algorithm>

namespace rozuz_ovezoz::proxy::injected
{

std::optional<std::string_view> find_text(std::string_view file_name)
{
    const auto found = std::lower_bound(
        ALL_TEXTS.begin(),
        ALL_TEXTS.end(),
        file_name,
        [](const NamedText& entry, std::string_view name) { return entry.file_name < name; });
    // The search gives the first name not below the wanted one, which may be another file's.
    if (found == ALL_TEXTS.end() || found->file_name != file_name)
    {
        return std::nullopt;
    }
    return found->text;
}

} // namespace rozuz_ovezoz::proxy::injected
