/*
 * Looks for a newer release over https and puts its package in the executable's place, in three
 * separate calls. check takes the first readable manifest, compares versions and files a newer
 * release in pending_ under a fresh id; download fetches that entry's package and stores it once
 * the signature holds; install verifies the stored bytes again, writes them over the target and
 * drops the entry. For one id the calls must come in that order. mutex_ guards the table, the id
 * counter and each entry's package, and is released during transfers, signature checks and file
 * writes.
 */
#include "app/update/updater.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "app/shell/version.hpp"
#include "app/update/minisign.hpp"
#include "common/atomic_file.hpp"
#include "common/json_limits.hpp"
#include "common/log.hpp"
#include "common/ordered_read.hpp"
#include "platform/system/process.hpp"
#include "rozuz_ovezoz/http/http.hpp"

#ifndef KELDMARK_UPDATER_ENDPOINTS
#define KELDMARK_UPDATER_ENDPOINTS ""
#endif
#ifndef KELDMARK_UPDATER_PUBKEY
#define KELDMARK_UPDATER_PUBKEY ""
#endif

namespace keldmark_lib::update::updater
{

namespace
{

namespace http = rozuz_ovezoz::http;

constexpr std::chrono::seconds MANIFEST_TIMEOUT{30};
constexpr std::chrono::minutes PACKAGE_TIMEOUT{10};

#if defined(__x86_64__)
// Completes the "linux-<arch>" name that verify and download look up under "platforms", so it must
// match the manifest's spelling exactly.
constexpr std::string_view ARCH = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view ARCH = "aarch64";
#else
constexpr std::string_view ARCH = "unknown";
#endif

// Build data is not kept, so it has no part in comparisons. An empty `pre` means a release:
// parse_version refuses a version that ends in a bare dash.
struct Version
{
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;
};

// The whole text as a decimal number, or none. "0" passes; "", "07", "1a", "-1" and a value beyond
// 64 bits do not.
std::optional<std::uint64_t> number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || ptr != end || (text.size() > 1 && text.front() == '0'))
    {
        return std::nullopt;
    }
    return value;
}

// "v1.4.0-rc.1+77" loses the "v" and the "+77", gives "rc.1" to `pre`, and leaves "1.4.0" for the
// three numbers.
std::optional<Version> parse_version(std::string_view text)
{
    if (text.starts_with('v'))
    {
        text.remove_prefix(1);
    }
    // Build data goes before the dash is looked for; otherwise "1.2.3+a-b" would be read as a
    // pre-release named "b".
    text = text.substr(0, text.find('+'));
    Version out;
    if (const auto dash = text.find('-'); dash != std::string_view::npos)
    {
        out.pre = std::string(text.substr(dash + 1));
        if (out.pre.empty())
        {
            return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&out.major, &out.minor, &out.patch};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos))
        {
            return std::nullopt;
        }
        const auto value = number(text.substr(0, dot));
        if (!value)
        {
            return std::nullopt;
        }
        *parts[i] = *value;
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return out;
}

// Dot-separated identifiers: numbers below words, numbers by value.
int compare_pre(std::string_view a, std::string_view b)
{
    while (true)
    {
        // All parts so far were equal, so the side that runs out first is the older: "rc" comes
        // before "rc.1". Both running out together means equal.
        if (a.empty() || b.empty())
        {
            return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
        }
        const auto a_part = a.substr(0, a.find('.'));
        const auto b_part = b.substr(0, b.find('.'));
        const auto a_number = number(a_part);
        const auto b_number = number(b_part);
        int order = 0;
        if (a_number && b_number)
        {
            order = *a_number < *b_number ? -1 : (*a_number > *b_number ? 1 : 0);
        }
        else if (a_number || b_number)
        {
            order = a_number ? -1 : 1;
        }
        else
        {
            // Words compare byte by byte, digits inside them included: "rc10" comes before "rc2",
            // while "rc.10" comes after "rc.2" because there the number is a part of its own.
            order = a_part.compare(b_part) < 0 ? -1 : (a_part == b_part ? 0 : 1);
        }
        if (order != 0)
        {
            return order;
        }
        a = a_part.size() == a.size() ? std::string_view{} : a.substr(a_part.size() + 1);
        b = b_part.size() == b.size() ? std::string_view{} : b.substr(b_part.size() + 1);
    }
}

// Only the blank separates. Runs of blanks, leading or trailing ones included, add no empty items,
// and a text of blanks alone gives an empty list.
std::vector<std::string> split_endpoints(std::string_view text)
{
    std::vector<std::string> out;
    while (!text.empty())
    {
        const auto end = text.find(' ');
        if (auto item = text.substr(0, end); !item.empty())
        {
            out.emplace_back(item);
        }
        if (end == std::string_view::npos)
        {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

// A URL that does not parse counts as not https, so callers need no separate check for it.
bool is_https(const std::string& url)
{
    auto parts = http::parse_url(url);
    return parts && parts->scheme == "https";
}

} // namespace

UpdaterConfig build_config()
{
    const char* endpoints = std::getenv(std::string(ENDPOINTS_VARIABLE).c_str());
    const char* ca_file = std::getenv(std::string(CA_FILE_VARIABLE).c_str());
    // The two variables treat an empty value differently: empty endpoints still replace the
    // built-in ones, while an empty CA path counts as unset. Both values are copied into strings
    // here, so the config does not depend on the environment later.
    return UpdaterConfig{
        .endpoints = split_endpoints(endpoints != nullptr ? endpoints : KELDMARK_UPDATER_ENDPOINTS),
        .pubkey = KELDMARK_UPDATER_PUBKEY,
        .platform = fmt::format("linux-{}", ARCH),
        .current_version = std::string(shell::version::VERSION),
        .install_target = std::nullopt,
        .ca_file = ca_file != nullptr && *ca_file != '\0' ? std::optional<std::string>(ca_file) : std::nullopt,
    };
}

std::vector<std::string> endpoints_for(const std::vector<std::string>& endpoints, Source source)
{
    // front() and begin() + 1 below need at least one element. With exactly one endpoint the
    // mirror list is empty, which check answers with NO_ENDPOINTS_TEXT.
    if (endpoints.empty())
    {
        return {};
    }
    if (source == Source::Primary)
    {
        return {endpoints.front()};
    }
    return {endpoints.begin() + 1, endpoints.end()};
}

std::optional<int> compare_versions(std::string_view a, std::string_view b)
{
    const auto left = parse_version(a);
    const auto right = parse_version(b);
    if (!left || !right)
    {
        return std::nullopt;
    }
    // Tuples compare from the left and by value, so 1.10.0 is newer than 1.9.7, and a higher major
    // number outweighs the other two.
    const auto triple = [](const Version& v) {
        return std::tuple(v.major, v.minor, v.patch);
    };
    if (triple(*left) != triple(*right))
    {
        return triple(*left) < triple(*right) ? -1 : 1;
    }
    // A pre-release comes before its release.
    if (left->pre.empty() != right->pre.empty())
    {
        // Reached only with equal numbers: 1.2.0 against 1.2.0-rc.1 gives 1.
        return left->pre.empty() ? 1 : -1;
    }
    return compare_pre(left->pre, right->pre);
}

std::expected<Manifest, std::string> read_manifest(std::string_view text)
{
    if (text.size() > MAX_MANIFEST_BYTES)
    {
        return std::unexpected(std::string("the release JSON is too large"));
    }
    // A deep nest is refused on the text: the value is copied and written
    // again further on, a stack frame per level each time.
    if (auto checked = common::json_limits::check_json_text(text, MAX_MANIFEST_BYTES); !checked)
    {
        return std::unexpected(fmt::format("the release JSON: {}", checked.error()));
    }
    // The last argument turns exceptions off; malformed text comes back as a discarded value
    // instead.
    auto raw = nlohmann::json::parse(text, nullptr, false);
    if (raw.is_discarded() || !raw.is_object())
    {
        return std::unexpected(std::string("the release JSON is not an object"));
    }
    const auto version = raw.find("version");
    // The order of the tests matters: get<std::string>() throws on a value that is not text.
    // Checking the version here also means that check can later fail to compare only because of
    // the running version.
    if (version == raw.end() || !version->is_string() || !parse_version(version->get<std::string>()))
    {
        return std::unexpected(std::string("the release JSON has no valid version"));
    }
    // The whole object is kept, since download and verify look up the platform's URL and signature
    // in it later. Notes of another type than text are ignored, not refused.
    Manifest out{.version = version->get<std::string>(), .notes = std::nullopt, .raw = raw};
    if (const auto notes = raw.find("notes"); notes != raw.end() && notes->is_string())
    {
        out.notes = notes->get<std::string>();
    }
    return out;
}

nlohmann::ordered_json raw_json(const Manifest& manifest)
{
    return common::ordered_read::from_value(manifest.raw);
}

Updater::Updater(UpdaterConfig config)
    : config_(std::move(config))
{}

// The body of a 200 answer, or an empty string for 204, which check takes as "no update". Every
// other status is an error.
std::expected<std::string, std::string> Updater::fetch(const std::string& url, std::size_t limit) const
{
    auto client = http::Client::build(http::ClientOptions{
        .user_agent = fmt::format("Keldmark/{}", config_.current_version),
        .cookies = nullptr,
        .max_redirects = 5,
        .connect_timeout = std::chrono::seconds(15),
        .read_timeout = std::chrono::seconds(60),
        .total_timeout = std::nullopt,
        .proxy = std::nullopt,
        .resolver = nullptr,
        .pins = {},
        .forbid_reuse = true,
        .ca_file = config_.ca_file,
        .https_redirects_only = true,
    });
    if (!client)
    {
        return std::unexpected(std::move(client.error()));
    }
    http::Request request;
    request.url = url;
    request.headers.push_back({"Accept", "application/json, application/octet-stream"});
    // The size limit also tells the kind of request: exactly MAX_MANIFEST_BYTES gets 30 seconds,
    // any other limit 10 minutes. A new caller with its own limit therefore gets the package's
    // time.
    request.timeout = limit == MAX_MANIFEST_BYTES ? std::chrono::milliseconds(MANIFEST_TIMEOUT)
                                                  : std::chrono::milliseconds(PACKAGE_TIMEOUT);
    auto response = (*client)->send(std::move(request));
    if (!response)
    {
        return std::unexpected(http::describe_http_error(response.error()));
    }
    // A redirect may not leave https: the client does not follow one that
    // would, and hands back that redirect.
    const int status = response->status();
    // The final URL covers redirects that were followed, the status those that were not. A
    // redirect status without a Location goes on to the plain HTTP error below.
    if (!is_https(response->head().final_url) ||
        ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
         response->head().header("Location")))
    {
        return std::unexpected(std::string(INSECURE_TEXT));
    }
    if (status == 204)
    {
        return std::string();
    }
    if (status != 200)
    {
        return std::unexpected(fmt::format("HTTP {}", http::status_text(status)));
    }
    auto body = response->read_body_limited(limit);
    if (!body)
    {
        return std::unexpected(http::describe_http_error(body.error()));
    }
    return std::move(*body);
}

std::expected<nlohmann::ordered_json, std::string> Updater::check(const std::vector<std::string>& endpoints)
{
    // The whole list is checked before the first request, so a single malformed or insecure
    // endpoint fails the call instead of being passed over.
    for (const auto& endpoint : endpoints)
    {
        if (auto parts = http::parse_url(endpoint); !parts)
        {
            return std::unexpected(std::move(parts.error()));
        }
        if (!is_https(endpoint))
        {
            return std::unexpected(std::string(INSECURE_TEXT));
        }
    }
    if (endpoints.empty())
    {
        return std::unexpected(std::string(NO_ENDPOINTS_TEXT));
    }
    std::optional<Manifest> manifest;
    // The first endpoint with a readable manifest decides, even if its version is not newer; later
    // ones are asked only after a failed fetch or an unreadable manifest.
    for (const auto& endpoint : endpoints)
    {
        auto body = fetch(endpoint, MAX_MANIFEST_BYTES);
        if (!body)
        {
            common::log::warn(LOG_TARGET, "updater: {}: {}", http::redact_url(endpoint), body.error());
            continue;
        }
        // An empty answer is a valid "nothing new" and ends the search; the remaining endpoints
        // are not asked.
        if (body->empty())
        {
            return nullptr;
        }
        auto read = read_manifest(*body);
        if (!read)
        {
            common::log::warn(LOG_TARGET, "updater: {}: {}", http::redact_url(endpoint), read.error());
            continue;
        }
        manifest = std::move(*read);
        break;
    }
    if (!manifest)
    {
        return std::unexpected(std::string(NO_RELEASE_TEXT));
    }
    const auto order = compare_versions(manifest->version, config_.current_version);
    // A running version that does not parse gives no order and is answered like "nothing newer".
    if (!order || *order <= 0)
    {
        return nullptr;
    }
    std::uint32_t rid = 0;
    {
        // Taken only after the network work is done, so a slow endpoint does not hold up calls on
        // other pending updates.
        std::lock_guard lock(mutex_);
        // The oldest pending update goes first once the table is full.
        while (pending_.size() >= MAX_PENDING)
        {
            // Ids are handed out in rising order and the map sorts by them, so begin() is the
            // oldest. With ids 1 to 8 pending, the next offer removes 1 and becomes 9; a later
            // download of 1 finds nothing.
            pending_.erase(pending_.begin());
        }
        rid = next_rid_++;
        pending_.emplace(rid, std::make_shared<Pending>(Pending{.manifest = *manifest, .package = std::nullopt}));
    }
    common::log::info(LOG_TARGET, "updater: {} is offered (running {})", manifest->version, config_.current_version);
    nlohmann::ordered_json out;
    out["rid"] = rid;
    out["currentVersion"] = config_.current_version;
    out["version"] = manifest->version;
    out["body"] = manifest->notes ? nlohmann::ordered_json(*manifest->notes) : nlohmann::ordered_json(nullptr);
    out["rawJson"] = raw_json(*manifest);
    return out;
}

// Takes the signature from the manifest's entry for this platform and the key from the config
// alone, so a manifest cannot bring its own key. download and install both pass through here.
std::expected<void, std::string> Updater::verify(const Manifest& manifest, std::string_view package) const
{
    const auto entry = manifest.raw.find("platforms");
    if (entry == manifest.raw.end() || !entry->is_object() || !entry->contains(config_.platform))
    {
        return std::unexpected(fmt::format("the release has no package for {}", config_.platform));
    }
    // On a const JSON object, [] needs the key to exist; the contains() tests before each lookup
    // must stay.
    const auto& platform = (*entry)[config_.platform];
    if (!platform.is_object() || !platform.contains("signature") || !platform["signature"].is_string())
    {
        return std::unexpected(fmt::format("the package for {} carries no signature", config_.platform));
    }
    auto key = minisign::read_public_key(config_.pubkey);
    if (!key)
    {
        return std::unexpected(fmt::format("the updater's key: {}", key.error()));
    }
    auto signature = minisign::read_signature(platform["signature"].get<std::string>());
    if (!signature)
    {
        return std::unexpected(std::move(signature.error()));
    }
    return minisign::verify(*key, *signature, package);
}

std::expected<void, std::string> Updater::download(std::uint32_t rid)
{
    // The shared pointer keeps the entry alive during the transfer, even if close or a full table
    // removes it meanwhile. The package is then stored in an entry that no id leads to, and goes
    // away with the pointer.
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = pending_.find(rid); found != pending_.end())
        {
            pending = found->second;
        }
    }
    if (!pending)
    {
        return std::unexpected(fmt::format("no pending update {}", rid));
    }
    // Read without the lock: the manifest is not changed after check has filed the entry. Only the
    // package is, and that needs the lock.
    const auto& raw = pending->manifest.raw;
    const auto platforms = raw.find("platforms");
    if (platforms == raw.end() || !platforms->is_object() || !platforms->contains(config_.platform) ||
        !(*platforms)[config_.platform].is_object() || !(*platforms)[config_.platform].contains("url") ||
        !(*platforms)[config_.platform]["url"].is_string())
    {
        return std::unexpected(fmt::format("the release has no package for {}", config_.platform));
    }
    const auto url = (*platforms)[config_.platform]["url"].get<std::string>();
    // fetch judges the address only once an answer is there; this test stops a plain http request
    // from being sent at all.
    if (!is_https(url))
    {
        return std::unexpected(std::string(INSECURE_TEXT));
    }
    auto package = fetch(url, MAX_PACKAGE_BYTES);
    if (!package)
    {
        return std::unexpected(std::move(package.error()));
    }
    // A refused package is dropped here, so an entry's package is set only to bytes that have
    // verified.
    if (auto verified = verify(pending->manifest, *package); !verified)
    {
        common::log::warn(LOG_TARGET, "updater: package {} refused: {}", pending->manifest.version, verified.error());
        return std::unexpected(std::move(verified.error()));
    }
    std::lock_guard lock(mutex_);
    pending->package = std::move(*package);
    return {};
}

std::expected<void, std::string> Updater::install(std::uint32_t rid)
{
    std::shared_ptr<Pending> pending;
    // A copy made under the lock: the bytes verified below are the very ones written, even if
    // another download replaces the entry's package in between. The copy can be as large as
    // MAX_PACKAGE_BYTES, 512 MiB.
    std::optional<std::string> package;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = pending_.find(rid); found != pending_.end())
        {
            pending = found->second;
            package = pending->package;
        }
    }
    if (!pending)
    {
        return std::unexpected(fmt::format("no pending update {}", rid));
    }
    if (!package)
    {
        return std::unexpected(std::string("the update has not been downloaded"));
    }
    // Checked again right before it replaces anything.
    if (auto verified = verify(pending->manifest, *package); !verified)
    {
        return std::unexpected(std::move(verified.error()));
    }
    std::filesystem::path target;
    if (config_.install_target)
    {
        target = *config_.install_target;
    }
    else
    {
        auto exe = platform::system::process::current_exe();
        if (!exe)
        {
            return std::unexpected(std::move(exe.error()));
        }
        target = std::move(*exe);
    }
    // A failure up to here leaves the entry and its package pending, so install can be called
    // again without a new download.
    if (auto written = common::atomic_file::write_file_atomic(target, *package); !written)
    {
        return std::unexpected(written.error().text());
    }
    common::log::info(LOG_TARGET, "updater: installed {} into {}", pending->manifest.version, target.string());
    // close takes mutex_ itself, and a std::mutex must not be locked twice by one thread; the lock
    // above has to be out of scope by now.
    close(rid);
    return {};
}

// Removes only the table's reference. A download or install that already holds the entry runs on
// to its end.
bool Updater::close(std::uint32_t rid)
{
    std::lock_guard lock(mutex_);
    return pending_.erase(rid) > 0;
}

std::shared_ptr<Updater> make_updater(UpdaterConfig config)
{
    return std::make_shared<Updater>(std::move(config));
}

} // namespace keldmark_lib::update::updater
