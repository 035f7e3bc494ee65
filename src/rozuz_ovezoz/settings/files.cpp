/*
 * Reads, checks and writes settings documents, reporting failures as values. A read goes through
 * the size cap, the UTF-8 repair and the parser; content that fails the cap or the parser is
 * reported to storage health and copied aside before an empty document is answered. A write
 * applies the same cap before it touches the disk, so the two directions agree on what size is
 * acceptable. The config lock is separate: neither the read nor the write takes it, so that is
 * left to the caller.
 */
#include "rozuz_ovezoz/settings/files.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::settings::files
{

namespace fs = std::filesystem;
using ruzad_ived::settings::SettingsRoot;

namespace
{

// Gives `SettingsFileErrc` values a text, so they can travel in a `std::error_code` beside system
// errors.
class SettingsFileCategory final : public std::error_category
{
public:
    [[nodiscard]] const char* name() const noexcept override
    {
        return "settings file";
    }

    [[nodiscard]] std::string message(int code) const override
    {
        switch (static_cast<SettingsFileErrc>(code))
        {
            case SettingsFileErrc::TooLarge:
                // The number repeats `SETTINGS_FILE_CAP`; the two must be changed together.
                return "the file exceeds 5242880 bytes";
            case SettingsFileErrc::NotADocument:
                return "the file holds no settings document";
            case SettingsFileErrc::UnsafeKey:
                return "the character key is not letters and digits only";
        }
        return "settings file error";
    }
};

// An error code refers to its category by address and categories compare by address, so this one
// static object serves all codes.
const SettingsFileCategory CATEGORY;

// How many names are tried when copies of several bad contents share a moment.
constexpr int ASIDE_ATTEMPTS = 16;

std::uint64_t now_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// True only when both files were read to the end and matched. An error answers false, so doubt
// leads to one more copy rather than to none. Sizes are compared first, which spares reading files
// that cannot be equal.
bool same_content(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const auto size_a = fs::file_size(a, error);
    if (error)
    {
        return false;
    }
    const auto size_b = fs::file_size(b, error);
    if (error || size_a != size_b)
    {
        return false;
    }
    std::ifstream in_a(a, std::ios::binary);
    std::ifstream in_b(b, std::ios::binary);
    if (!in_a || !in_b)
    {
        return false;
    }
    std::array<char, 65536> chunk_a{};
    std::array<char, 65536> chunk_b{};
    for (;;)
    {
        in_a.read(chunk_a.data(), chunk_a.size());
        in_b.read(chunk_b.data(), chunk_b.size());
        const auto got_a = in_a.gcount();
        if (got_a != in_b.gcount() || !std::equal(chunk_a.begin(), chunk_a.begin() + got_a, chunk_b.begin()))
        {
            return false;
        }
        // A read that fills the chunk exactly does not set eof. A file of 65536 bytes thus needs a
        // second round that gets 0 bytes, while one of 70000 ends in its second round with 4464
        // bytes and eof.
        if (got_a == 0 || in_a.eof())
        {
            return in_a.eof() == in_b.eof() && !in_a.bad() && !in_b.bad();
        }
    }
}

// Copies the file beside itself unless an identical copy is already there.
std::expected<void, std::error_code> keep_aside(const fs::path& path)
{
    // A bare file name has an empty parent path, which cannot be listed; "." stands for it.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string prefix = path.filename().string() + ".bad-";
    std::error_code error;
    // An error while listing only ends the search for an identical copy; making a new one is still
    // tried.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && it->is_regular_file(error) && same_content(path, it->path()))
        {
            return {};
        }
    }
    const std::uint64_t stamp = now_ms();
    for (int attempt = 0; attempt < ASIDE_ATTEMPTS; ++attempt)
    {
        // Each attempt adds one to the stamp: if ".bad-1000" is taken, ".bad-1001" is next. With
        // `copy_options::none` an existing file is an error and is not overwritten, so earlier
        // copies survive.
        const fs::path aside = folder / (prefix + std::to_string(stamp + static_cast<std::uint64_t>(attempt)));
        error.clear();
        fs::copy_file(path, aside, fs::copy_options::none, error);
        if (!error)
        {
            // The copy may hold secrets: it is the owner's alone.
            std::error_code ignored;
            fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
            common::log::warn(LOG_TARGET, "settings file at {} kept aside as {}", path.string(), aside.string());
            return {};
        }
        // Only a taken name is worth another attempt. After any other error, or when all 16 names
        // are taken, the last error is the one returned.
        if (error != std::errc::file_exists)
        {
            break;
        }
    }
    common::log::warn(
        LOG_TARGET,
        "settings file at {} could not be kept aside: {}; leaving it alone",
        path.string(),
        error.message());
    return std::unexpected(error);
}

// The report comes before the copy, so storage health hears of the bad file even when no copy can
// be made. In that case the caller gets the copy's error, not `why`.
std::expected<SettingsFile, std::error_code> set_aside(
    const fs::path& path,
    SettingsFileErrc why,
    rozuz_ovezoz::records::storage_health::StorageHealth& health)
{
    rozuz_ovezoz::records::storage_health::report_storage_failure(
        health,
        rozuz_ovezoz::records::storage_health::StoreKind::Settings,
        false,
        path,
        make_error_code(why));
    if (auto kept = keep_aside(path); !kept)
    {
        return std::unexpected(kept.error());
    }
    return SettingsFile{.root = SettingsRoot{}, .state = FileState::KeptAside};
}

} // namespace

// Found by argument-dependent lookup; with the `is_error_code_enum` specialisation it lets a
// `SettingsFileErrc` convert to `std::error_code` implicitly.
std::error_code make_error_code(SettingsFileErrc code)
{
    return {static_cast<int>(code), CATEGORY};
}

std::expected<SettingsFile, std::error_code> read_settings_file_state(
    const fs::path& path,
    rozuz_ovezoz::records::storage_health::StorageHealth& health)
{
    auto file = common::bounded_read::read_file_bounded(path, SETTINGS_FILE_CAP);
    if (!file)
    {
        // A missing file is an ordinary state, not a failure: nothing is logged or reported.
        if (file.error() == std::errc::no_such_file_or_directory)
        {
            return SettingsFile{.root = SettingsRoot{}, .state = FileState::Missing};
        }
        return std::unexpected(file.error());
    }
    if (file->exceeds)
    {
        common::log::warn(
            LOG_TARGET,
            "settings file at {} exceeds {} bytes; using defaults",
            path.string(),
            SETTINGS_FILE_CAP);
        return set_aside(path, SettingsFileErrc::TooLarge, health);
    }
    // The repair runs before the parser, so a stray bad byte inside a string costs that byte and
    // not the whole document.
    auto parsed = ruzad_ived::settings::parse_settings_document(common::utf8::sanitize(file->bytes));
    if (!parsed.is_document)
    {
        return set_aside(path, SettingsFileErrc::NotADocument, health);
    }
    return SettingsFile{.root = std::move(parsed.root), .state = FileState::Read};
}

// A missing file and one kept aside look alike here, both an empty document; a caller that must
// tell them apart needs `read_settings_file_state`.
std::expected<SettingsRoot, std::error_code> read_settings_file(
    const fs::path& path,
    rozuz_ovezoz::records::storage_health::StorageHealth& health)
{
    auto file = read_settings_file_state(path, health);
    if (!file)
    {
        return std::unexpected(file.error());
    }
    return std::move(file->root);
}

// Text and size are settled before the writer is called, so a failure in either leaves the file on
// disk untouched.
std::expected<std::string, SettingsWriteError> write_settings_file(const fs::path& path, const SettingsRoot& root)
{
    std::string text;
    // An exception from serialising ends here and becomes an error value; it borrows the code
    // `NotADocument`.
    try
    {
        text = ruzad_ived::settings::settings_to_text(root);
    }
    catch (const std::exception& error)
    {
        return std::unexpected(SettingsWriteError{
            .text = std::string("serialize settings: ") + error.what(),
            .error = make_error_code(SettingsFileErrc::NotADocument)});
    }
    // The next start would keep a larger file aside and fall back to defaults.
    if (text.size() > SETTINGS_FILE_CAP)
    {
        // The cap itself is allowed: 5242880 bytes are written, 5242881 are refused.
        return std::unexpected(SettingsWriteError{
            .text = fmt::format(
                "settings file would exceed {} bytes ({} bytes); not saved",
                SETTINGS_FILE_CAP,
                text.size()),
            .error = make_error_code(SettingsFileErrc::TooLarge)});
    }
    if (auto written = common::atomic_file::write_file_atomic(path, text); !written)
    {
        return std::unexpected(SettingsWriteError{.text = written.error().text(), .error = written.error().error});
    }
    return text;
}

std::expected<platform::system::file_lock::LockFile, std::string> lock_config_file(const fs::path& folder)
{
    const fs::path base = folder.empty() ? fs::path(".") : folder;
    auto lock = locks::lock_file_with_deadline(base / CONFIG_LOCK_NAME);
    if (!lock)
    {
        return std::unexpected(std::move(lock.error().text));
    }
    return std::move(*lock);
}

} // namespace rozuz_ovezoz::settings::files
