/*
 * Keeps the proxy's origin setup and its retry sleeper, each replaced and copied out under its own
 * named lock. A new setup is filled in completely before it is published, so a reader gets the
 * earlier one or the new one whole, and the shared pointer it holds keeps that setup alive after a
 * replacement.
 */
#include "rozuz_ovezoz/proxy/service.hpp"

#include <utility>

#include "rozuz_ovezoz/proxy/asset_cache.hpp"
#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/pipeline.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::proxy::service
{

ProxyService::ProxyService()
    : retry_sleep(
          [](std::chrono::milliseconds delay, const std::stop_token& stop) { return rt::sleep_for(delay, stop); })
{}

void set_local_origin(
    ProxyService& service,
    std::string local_origin,
    const upstream::GameHosts& hosts,
    const std::filesystem::path& cache_version_folder)
{
    // Every trailing slash goes, so "a//" becomes "a"; the cache folder and the rewriter below are
    // built from the trimmed form.
    while (local_origin.ends_with('/'))
    {
        local_origin.pop_back();
    }
    auto setup = std::make_shared<OriginSetup>();
    setup->cache_folder = asset_cache::origin_folder(cache_version_folder, local_origin);
    setup->rewriter = rewrite::make_page_rewriter(links::rewrite_hosts(hosts, local_origin));
    setup->reply_texts = pipeline::make_reply_texts(*setup->rewriter);
    // Moved from last, since the folder and the rewriter above still read the string.
    setup->local_origin = std::move(local_origin);
    *locks::write_named(service.origin, ORIGIN_SLOT) = std::move(setup);
}

std::shared_ptr<const OriginSetup> origin_setup(const ProxyService& service)
{
    return *locks::read_named(service.origin, ORIGIN_SLOT);
}

void set_retry_sleep(ProxyService& service, routing::RetrySleep sleep)
{
    *locks::lock_named(service.retry_sleep, SLEEP_SLOT) = std::move(sleep);
}

// Answers a copy, so the caller sleeps without holding the lock.
routing::RetrySleep retry_sleep(ProxyService& service)
{
    return *locks::lock_named(service.retry_sleep, SLEEP_SLOT);
}

} // namespace rozuz_ovezoz::proxy::service
