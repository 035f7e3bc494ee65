#pragma once

// What the local proxy keeps beside the session record for the engine's life:
// the local origin under which the web view addresses the scheme (known only
// once the web view host is up, so it is set then, never a constant), the
// rewriter and the asset cache folder built for it, the captcha sharing state,
// the wiki probe's lock and mark, the retry sleeper (tests shorten it) and the
// relogin seam.
//
// Thread: any. Built with the engine; the origin is set once the host is up.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/literal_set.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/proxy/captcha.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/rewrite.hpp"
#include "rozuz_ovezoz/proxy/routing.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"

namespace rozuz_ovezoz::proxy::service
{

inline constexpr std::string_view ORIGIN_SLOT = "proxy.local_origin";
inline constexpr std::string_view SLEEP_SLOT = "proxy.retry_sleep";
inline constexpr std::string_view MAP_RETURN_URL_SLOT = "MapReturnUrl";

struct OriginSetup
{
    std::string local_origin; // no trailing "/"
    std::shared_ptr<const rewrite::PageRewriter> rewriter;
    std::filesystem::path cache_folder; // the origin's folder of the asset cache
    // What a game page's reply is searched for in one pass
    // (`pipeline::make_reply_texts`); null: each reader searches on its own.
    std::shared_ptr<const common::JoinedLiteralSet> reply_texts;
};

struct ProxyService
{
    locks::RwLock<std::shared_ptr<const OriginSetup>> origin;
    captcha::CaptchaImageState captcha;
    locks::Mutex<routing::RetrySleep> retry_sleep;
    std::chrono::milliseconds captcha_wait{captcha::WAIT_LIMIT};
    // Written by the inventory pages' readers; read here.
    page_flags::InvEntryUrl inv_entry_url;
    locks::RwLock<std::optional<std::string>> map_return_url;
    // Armed and disarmed by the treasury recording's commands.
    treasury_recorder::TreasuryRecorder treasury;

    ProxyService();
};

// Builds the rewriter and the cache folder for `local_origin` and puts them in force.
void set_local_origin(
    ProxyService& service,
    std::string local_origin,
    const upstream::GameHosts& hosts,
    const std::filesystem::path& cache_version_folder);

// The setup in force, or none before the host is up.
[[nodiscard]] std::shared_ptr<const OriginSetup> origin_setup(const ProxyService& service);

void set_retry_sleep(ProxyService& service, routing::RetrySleep sleep);
[[nodiscard]] routing::RetrySleep retry_sleep(ProxyService& service);

} // namespace rozuz_ovezoz::proxy::service
