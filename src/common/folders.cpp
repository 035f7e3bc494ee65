#include "common/folders.hpp"

#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace common::folders
{

std::error_code create_private_folders(const std::filesystem::path& folder)
{
    // Walk up to the first folder that exists, then make the missing ones top
    // down; a loop, so a deep path never deepens the stack.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at = folder;
    while (!at.empty())
    {
        std::error_code error;
        const auto status = std::filesystem::status(at, error);
        if (!error && std::filesystem::exists(status))
        {
            if (!std::filesystem::is_directory(status))
            {
                return std::make_error_code(std::errc::not_a_directory);
            }
            break;
        }
        missing.push_back(at);
        const auto parent = at.parent_path();
        if (parent == at)
        {
            break;
        }
        at = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        if (::mkdir(it->c_str(), PRIVATE_FOLDER_MODE) != 0 && errno != EEXIST)
        {
            return {errno, std::generic_category()};
        }
    }
    return {};
}

} // namespace common::folders
