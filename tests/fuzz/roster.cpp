// One roster record file, read from disk as the client reads it.

#include "app/roster/roster.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A folder of this process's own, removed at exit.
    struct Folder
    {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("keldmark-fuzz-roster-" + std::to_string(getpid()));

        Folder()
        {
            std::filesystem::create_directories(path);
        }

        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };

    static const Folder folder;
    const auto file = folder.path / "x1.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (const auto read = keldmark_lib::roster::read_roster_record(file); read && *read)
    {
        (void)keldmark_lib::roster::roster_entry_json(**read);
    }
    return 0;
}
