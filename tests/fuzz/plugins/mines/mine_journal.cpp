// The mine journal read back from a file of any bytes: the lines in the
// writer's own form, read without a JSON value, read as the same lines with
// a blank after the first brace, which only the full reader takes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/mines/journal.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"

namespace
{

namespace mj = rozuz_ovezoz::plugins::mines::journal;

// The scratch folder with two sets of journal ports over it. Both share the root and the kind of
// sink, and differ only in the character cookie, which keeps the two forms of one journal apart.
struct Folder
{
    Folder()
    {
        // The process id in the name keeps fuzzing processes that run side by side out of each
        // other's files.
        root = std::filesystem::temp_directory_path() / ("keldmark-fuzz-mine-journal-" + std::to_string(::getpid()));
        for (auto* ports : {&written, &spaced})
        {
            ports->data = root;
            ports->sink = rozuz_ovezoz::events::event_sink::dropping_sink();
            ports->health = std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(
                root,
                root / "config",
                ports->sink);
        }
        written.character_cookie = [] {
            return std::optional<std::string>("Written1");
        };
        spaced.character_cookie = [] {
            return std::optional<std::string>("Spaced1");
        };
        // An ofstream makes no folders, so this one must exist before the first write.
        std::filesystem::create_directories(root / mj::FOLDER);
    }

    ~Folder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    rozuz_ovezoz::records::journal::RecordPorts written;
    rozuz_ovezoz::records::journal::RecordPorts spaced;
};

void write(const std::filesystem::path& path, std::string_view bytes)
{
    // Truncation drops the previous input's bytes, and binary mode keeps line ends as given. The
    // stream is a temporary, so the file is closed before the function returns and can be read at
    // once.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and kept until the process exits; later inputs overwrite the same
    // two files.
    static Folder folder;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string spaced;
    bool line_start = true;
    for (const char c : bytes)
    {
        spaced.push_back(c);
        // Only a brace that opens a line gets the blank: "{"a":{}}" becomes "{ "a":{}}", with the
        // inner brace left alone.
        if (line_start && c == '{')
        {
            spaced.push_back(' ');
        }
        line_start = c == '\n';
    }
    write(*mj::mine_journal_path(folder.written), bytes);
    write(*mj::mine_journal_path(folder.spaced), spaced);
    const auto written = mj::read_mine_journal(folder.written, 20);
    const auto other = mj::read_mine_journal(folder.spaced, 20);
    // Both reads must succeed or both fail, and two successes must hold equal lines.
    if (written.has_value() != other.has_value() || (written && *written != *other))
    {
        std::abort();
    }
    return 0;
}
