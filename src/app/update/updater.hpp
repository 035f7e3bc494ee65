#pragma once

// The client's own updater: the manifest "latest.json" fetched over https
// from the configured endpoints, its version against the running one, and
// the package of this platform ("linux-<arch>": the new executable itself)
// downloaded, checked against the built-in minisign key, and only then put
// in the executable's place through a private temporary file and a rename.
// A build without endpoints still has one: each of its checks answers
// NO_ENDPOINTS_TEXT, so the front end can say that this build is not updated.
//
// Thread: any; a check or a download blocks its caller for the transfer.
// The pending updates are kept under one lock, held for a lookup only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace keldmark_lib::update::updater
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::updater";
inline constexpr std::string_view NOT_REGISTERED_TEXT = "plugin updater not found";
inline constexpr std::string_view NO_ENDPOINTS_TEXT = "Updater does not have any endpoints set.";
inline constexpr std::string_view INSECURE_TEXT =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view NO_RELEASE_TEXT = "Could not fetch a valid release JSON from the remote";

// The manifest is a few kilobytes; the package is the executable.
inline constexpr std::size_t MAX_MANIFEST_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t MAX_PACKAGE_BYTES = std::size_t{512} << 20;
inline constexpr std::size_t MAX_PENDING = 8;

struct UpdaterConfig
{
    // The primary location first, then the mirror.
    std::vector<std::string> endpoints;
    // The Base64 text of the minisign public key file.
    std::string pubkey;
    // "linux-x86_64" and the like.
    std::string platform;
    std::string current_version;
    // The file the package replaces; the running executable when unset.
    std::optional<std::filesystem::path> install_target;
    // Tests: a CA bundle in place of the system's.
    std::optional<std::string> ca_file;
};

// Where a test or a staging run points the updater instead: the variable's
// endpoints replace the build's (an empty value leaves none), and the CA
// bundle is trusted in place of the system's. The built-in key stays the
// only key a package may verify with.
inline constexpr std::string_view ENDPOINTS_VARIABLE = "KELDMARK_UPDATER_ENDPOINTS";
inline constexpr std::string_view CA_FILE_VARIABLE = "KELDMARK_UPDATER_CA_FILE";

// The build's settings (KELDMARK_UPDATER_ENDPOINTS, KELDMARK_UPDATER_PUBKEY)
// for this platform and version, with the variables above.
[[nodiscard]] UpdaterConfig build_config();

enum class Source
{
    Primary,
    Mirror,
};

// "primary": the first endpoint alone; "mirror": every one after it.
[[nodiscard]] std::vector<std::string> endpoints_for(const std::vector<std::string>& endpoints, Source source);

// Negative, zero or positive as `a` is older, the same or newer than `b`;
// none when either is not a version ("1.2.3", a leading "v", a pre-release
// after "-", build data after "+").
[[nodiscard]] std::optional<int> compare_versions(std::string_view a, std::string_view b);

struct Manifest
{
    std::string version;
    std::optional<std::string> notes;
    nlohmann::json raw;
};

// The manifest's version and notes; an error for anything else than an
// object with a text "version".
[[nodiscard]] std::expected<Manifest, std::string> read_manifest(std::string_view text);

// The manifest as the front end gets it ("rawJson"), built in time linear in
// its size whatever its number of members.
[[nodiscard]] nlohmann::ordered_json raw_json(const Manifest& manifest);

class Updater
{
public:
    explicit Updater(UpdaterConfig config);

    [[nodiscard]] const UpdaterConfig& config() const
    {
        return config_;
    }

    // Null when there is nothing newer; else {"rid", "currentVersion",
    // "version", "body", "rawJson"}, the update kept under "rid".
    [[nodiscard]] std::expected<nlohmann::ordered_json, std::string> check(const std::vector<std::string>& endpoints);

    // Fetches the package of the pending update and keeps it once it verifies.
    [[nodiscard]] std::expected<void, std::string> download(std::uint32_t rid);
    // Puts the verified package in place of the install target.
    [[nodiscard]] std::expected<void, std::string> install(std::uint32_t rid);
    // Forgets a pending update; true when there was one.
    bool close(std::uint32_t rid);

private:
    struct Pending
    {
        Manifest manifest;
        std::optional<std::string> package;
    };

    [[nodiscard]] std::expected<std::string, std::string> fetch(const std::string& url, std::size_t limit) const;
    [[nodiscard]] std::expected<void, std::string> verify(const Manifest& manifest, std::string_view package) const;

    UpdaterConfig config_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Pending>> pending_;
    std::uint32_t next_rid_ = 1;
};

// The updater of this build, with or without endpoints.
[[nodiscard]] std::shared_ptr<Updater> make_updater(UpdaterConfig config);

} // namespace keldmark_lib::update::updater
