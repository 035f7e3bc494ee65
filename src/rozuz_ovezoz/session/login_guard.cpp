#include "rozuz_ovezoz/session/login_guard.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"
#include "common/record_reader.hpp"

namespace rozuz_ovezoz::session::login_guard
{

namespace
{

namespace fs = std::filesystem;
namespace rr = common::record_reader;

constexpr std::string_view ATTEMPT_FIELDS[] = {"at", "character", "egress"};
// A time, a character name and an egress label.
constexpr std::size_t ATTEMPT_FILE_CAP = 4096;

std::atomic<std::uint64_t> attempt_sequence{0};

template <class T>
std::optional<T> parse_number(std::string_view text)
{
    T value{};
    if (text.empty())
    {
        return std::nullopt;
    }
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
    {
        return std::nullopt;
    }
    return value;
}

enum class FileKind
{
    Record,
    Claim,
};

struct NamedFile
{
    FileKind kind;
    std::uint64_t at;
};

// Only "{u64}-{u32}-{u64}.json" and ".claim" are the guard's files.
std::optional<NamedFile> read_name(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
    {
        return std::nullopt;
    }
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    FileKind kind;
    if (extension == "json")
    {
        kind = FileKind::Record;
    }
    else if (extension == "claim")
    {
        kind = FileKind::Claim;
    }
    else
    {
        return std::nullopt;
    }
    const std::string_view stem = std::string_view(name).substr(0, dot);
    const auto first = stem.find('-');
    if (first == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto second = stem.find('-', first + 1);
    if (second == std::string_view::npos || stem.find('-', second + 1) != std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto at = parse_number<std::uint64_t>(stem.substr(0, first));
    const auto pid = parse_number<std::uint32_t>(stem.substr(first + 1, second - first - 1));
    const auto seq = parse_number<std::uint64_t>(stem.substr(second + 1));
    if (!at || !pid || !seq)
    {
        return std::nullopt;
    }
    return NamedFile{kind, *at};
}

std::uint64_t age_of(std::uint64_t now, std::uint64_t at)
{
    return at > now ? 0 : now - at;
}

void prune(const fs::path& path, std::string_view what)
{
    std::error_code error;
    fs::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
    {
        if (what.empty())
        {
            common::log::debug(LOG_TARGET, "login guard: pruning {} failed: {}", path.string(), error.message());
        }
        else
        {
            common::log::debug(
                LOG_TARGET,
                "login guard: pruning stale claim {} failed: {}",
                path.string(),
                error.message());
        }
    }
}

} // namespace

std::optional<std::string> egress_label(const std::optional<ruzad_ived::settings::proxy::ProxyConfig>& proxy)
{
    if (!proxy || !proxy->enabled)
    {
        return std::nullopt;
    }
    return ruzad_ived::settings::proxy::proxy_endpoint_text(*proxy);
}

LoginRateKey login_rate_key(std::string_view character, const std::optional<std::string>& egress)
{
    return LoginRateKey{.character = std::string(character), .egress = egress.value_or("direct")};
}

LoginGuard open_login_guard(
    const fs::path& data,
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health)
{
    const fs::path legacy = data / LEGACY_FILE;
    std::error_code error;
    if (fs::remove(legacy, error))
    {
        common::log::info(LOG_TARGET, "login guard: removed legacy {}", legacy.string());
    }
    else if (error && error != std::errc::no_such_file_or_directory)
    {
        common::log::warn(LOG_TARGET, "login guard: removing legacy {} failed: {}", legacy.string(), error.message());
    }
    return LoginGuard{.folder = data / FOLDER, .health = std::move(health)};
}

std::string serialize_attempt(const LoginAttempt& attempt)
{
    nlohmann::ordered_json out;
    out["at"] = attempt.at;
    out["character"] = attempt.character;
    out["egress"] = attempt.egress;
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<LoginAttempt, std::string> parse_attempt(std::string_view text)
{
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::unexpected(value.error().message);
    }
    auto record = rr::Record::open(*value, ATTEMPT_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error().message);
    }
    LoginAttempt attempt{
        .at = record->required("at", rr::read_integer<std::uint64_t>),
        .character = record->required("character", rr::read_text),
        .egress = record->required("egress", rr::read_text),
    };
    auto finished = record->finish(std::move(attempt));
    if (!finished)
    {
        return std::unexpected(finished.error().message);
    }
    return std::move(*finished);
}

std::vector<LoginAttempt> load_recent_attempts(const LoginGuard& guard, std::uint64_t now)
{
    std::vector<LoginAttempt> out;
    std::error_code error;
    fs::directory_iterator it(guard.folder, error);
    if (error)
    {
        if (error != std::errc::no_such_file_or_directory)
        {
            common::log::warn(LOG_TARGET, "login guard: reading {} failed: {}", guard.folder.string(), error.message());
            if (guard.health)
            {
                rozuz_ovezoz::records::storage_health::report_storage_failure(
                    *guard.health,
                    rozuz_ovezoz::records::storage_health::StoreKind::LoginThrottle,
                    false,
                    guard.folder,
                    error);
            }
        }
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
        {
            break;
        }
        const fs::path path = it->path();
        const auto named = read_name(path.filename().string());
        if (!named)
        {
            continue;
        }
        const bool young = age_of(now, named->at) < ruzad_ived::page::LOGIN_WINDOW_SECS;
        if (named->kind == FileKind::Claim)
        {
            if (!young)
            {
                prune(path, "claim");
            }
            continue;
        }
        if (!young)
        {
            prune(path, {});
            continue;
        }
        auto read = common::bounded_read::read_file_bounded(path, ATTEMPT_FILE_CAP);
        if (!read)
        {
            if (read.error() != std::errc::no_such_file_or_directory)
            {
                common::log::debug(LOG_TARGET, "login guard: skipping {}: {}", path.string(), read.error().message());
            }
            continue;
        }
        if (read->exceeds)
        {
            common::log::debug(LOG_TARGET, "login guard: skipping {}: over {} bytes", path.string(), ATTEMPT_FILE_CAP);
            continue;
        }
        auto attempt = parse_attempt(read->bytes);
        if (!attempt)
        {
            common::log::debug(LOG_TARGET, "login guard: skipping {}: {}", path.string(), attempt.error());
            continue;
        }
        // The clock went back: the attempt counts as made now, never longer.
        attempt->at = std::min(attempt->at, now);
        out.push_back(std::move(*attempt));
    }
    return out;
}

std::uint64_t unix_seconds_now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::optional<ThrottleWait> login_wait(
    const std::vector<LoginAttempt>& attempts,
    std::uint64_t now,
    const LoginRateKey& key)
{
    std::vector<LoginAttempt> clamped = attempts;
    for (LoginAttempt& attempt : clamped)
    {
        attempt.at = std::min(attempt.at, now);
    }
    return ruzad_ived::page::login_throttle_wait(
        clamped,
        now,
        ruzad_ived::page::LoginKey{.character = key.character, .egress = key.egress});
}

GuardPorts folder_ports(const LoginGuard& guard)
{
    return GuardPorts{
        .recent = [&guard](std::uint64_t now) { return load_recent_attempts(guard, now); },
        .record = [&guard](const LoginAttempt& attempt) { return write_attempt(guard, attempt); },
        .now = unix_seconds_now,
    };
}

std::optional<ThrottleWait> check_login_throttle(const GuardPorts& ports, const LoginRateKey& key)
{
    const std::uint64_t now = ports.now();
    return login_wait(ports.recent(now), now, key);
}

std::optional<ThrottleWait> check_login_throttle(const LoginGuard& guard, const LoginRateKey& key)
{
    return check_login_throttle(folder_ports(guard), key);
}

std::expected<void, std::string> claim_login_attempt(const GuardPorts& ports, const LoginRateKey& key)
{
    return ports.record(LoginAttempt{.at = ports.now(), .character = key.character, .egress = key.egress});
}

std::expected<void, std::string> claim_login_attempt(const LoginGuard& guard, const LoginRateKey& key)
{
    return claim_login_attempt(folder_ports(guard), key);
}

std::expected<void, std::string> claim_login_attempt_at(
    const LoginGuard& guard,
    const LoginRateKey& key,
    std::uint64_t now)
{
    return write_attempt(guard, LoginAttempt{.at = now, .character = key.character, .egress = key.egress});
}

std::expected<void, std::string> write_attempt(const LoginGuard& guard, const LoginAttempt& attempt)
{
    const std::uint64_t now = attempt.at;
    const std::string json = serialize_attempt(attempt);
    std::error_code error = common::folders::create_private_folders(guard.folder);
    if (error)
    {
        common::log::debug(LOG_TARGET, "login guard: creating {} failed: {}", guard.folder.string(), error.message());
    }
    const auto pid = static_cast<long>(::getpid());
    auto name_for = [&](std::uint64_t seq) {
        return guard.folder / fmt::format("{}-{}-{}.json", now, pid, seq);
    };
    std::optional<fs::path> record;
    std::optional<fs::path> claim;
    for (int attempt = 0; attempt < CLAIM_TRIES && !record; ++attempt)
    {
        const fs::path candidate = name_for(attempt_sequence.fetch_add(1));
        fs::path claim_path = candidate;
        claim_path.replace_extension("claim");
        const int fd = ::open(claim_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
            {
                continue;
            }
            record = candidate;
            break;
        }
        ::close(fd);
        std::error_code status_error;
        (void)fs::symlink_status(candidate, status_error);
        if (status_error)
        {
            record = candidate;
            claim = claim_path;
            break;
        }
        std::error_code ignored;
        fs::remove(claim_path, ignored);
    }
    if (!record)
    {
        record = name_for(attempt_sequence.fetch_add(1));
    }
    auto written = common::atomic_file::write_file_atomic(*record, json);
    if (!written && guard.health)
    {
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *guard.health,
            rozuz_ovezoz::records::storage_health::StoreKind::LoginThrottle,
            true,
            *record,
            written.error().error);
    }
    if (claim)
    {
        std::error_code remove_error;
        fs::remove(*claim, remove_error);
        if (remove_error && remove_error != std::errc::no_such_file_or_directory)
        {
            common::log::debug(
                LOG_TARGET,
                "login guard: releasing {} failed: {}",
                claim->string(),
                remove_error.message());
        }
    }
    if (!written)
    {
        return std::unexpected(written.error().text());
    }
    return {};
}

nlohmann::ordered_json login_throttle_answer(
    const LoginGuard& guard,
    const std::optional<std::string>& character,
    const std::optional<ruzad_ived::settings::proxy::ProxyConfig>& session_proxy)
{
    return login_throttle_answer(folder_ports(guard), character, session_proxy);
}

nlohmann::ordered_json login_throttle_answer(
    const GuardPorts& ports,
    const std::optional<std::string>& character,
    const std::optional<ruzad_ived::settings::proxy::ProxyConfig>& session_proxy)
{
    nlohmann::ordered_json out;
    if (!character || character->empty())
    {
        out["retry_after_secs"] = 0;
        return out;
    }
    const std::uint64_t now = ports.now();
    const auto attempts = ports.recent(now);
    const LoginAttempt* latest = nullptr;
    for (const LoginAttempt& attempt : attempts)
    {
        if (attempt.character == *character && age_of(now, attempt.at) < ruzad_ived::page::LOGIN_WINDOW_SECS &&
            (latest == nullptr || attempt.at >= latest->at))
        {
            latest = &attempt;
        }
    }
    const LoginRateKey key = latest != nullptr ? LoginRateKey{*character, latest->egress}
                                               : login_rate_key(*character, egress_label(session_proxy));
    const auto wait = login_wait(attempts, now, key);
    out["retry_after_secs"] = wait ? wait->retry_after_secs : 0;
    if (wait)
    {
        out["dimension"] = ruzad_ived::page::throttle_dimension_name(wait->dimension);
    }
    return out;
}

} // namespace rozuz_ovezoz::session::login_guard
