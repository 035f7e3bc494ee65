/*
 * Decides for each captcha image request whether it may go to the game, and remembers how that
 * fetch ended. `captcha_gate` either answers from the lists or hands out a claim; the claim's
 * holder stores the image first and drops the claim after, since the drop marks an id as spent
 * when its image is not there. Every drop raises a change count that wakes the waiters, which then
 * look through the lists again.
 */
#include "rozuz_ovezoz/proxy/captcha.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"

namespace rozuz_ovezoz::proxy::captcha
{

namespace
{

bool is_key_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The pointer leads into the ring, so it may be used only while the caller holds the lock on the
// lists.
const ServedImage* find_served(const CaptchaLists& lists, std::string_view key)
{
    const auto found = std::ranges::find(lists.served, key, &ServedImage::key);
    return found == lists.served.end() ? nullptr : &*found;
}

// Copies the bytes, because the ring entry may be pushed out once the lock is released. "no-store"
// keeps the browser from holding its own copy.
message::Answer shared_image_answer(const ServedImage& image)
{
    return message::Answer{
        .status = 200,
        .headers = {{"Content-Type", image.content_type}, {"Cache-Control", "no-store"}},
        .body = image.bytes,
        .page = std::nullopt,
    };
}

message::Answer gateway_timeout_answer()
{
    return message::Answer{.status = 504, .headers = {{"Cache-Control", "no-store"}}, .body = {}, .page = std::nullopt};
}

bool is_control(char c)
{
    // Where plain char is signed, bytes from 128 up are negative and would pass the "< 32" test as
    // control characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && byte != '\t') || byte == 127;
}

} // namespace

std::optional<std::string> captcha_image_key(std::string_view path)
{
    if (!path.starts_with("/modules/code/"))
    {
        return std::nullopt;
    }
    const auto question = path.find('?');
    if (question == std::string_view::npos)
    {
        return std::nullopt;
    }
    // "/modules/code/x.php?ab12" gives "ab12"; "?id=ab12" is refused because "=" is no key
    // character.
    const std::string_view key = path.substr(question + 1);
    if (key.empty() || key.size() > MAX_KEY || !std::ranges::all_of(key, is_key_char))
    {
        return std::nullopt;
    }
    return std::string(key);
}

std::uint64_t CaptchaImageState::changes()
{
    const std::lock_guard lock(wake_mutex_);
    return changes_;
}

bool CaptchaImageState::wait_change(std::uint64_t seen, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(wake_mutex_);
    // The predicate covers wake-ups without cause and a change made before the wait began, which
    // returns true at once.
    return wake_.wait_until(lock, deadline, [&] { return changes_ != seen; });
}

void CaptchaImageState::wake_all()
{
    {
        const std::lock_guard lock(wake_mutex_);
        ++changes_;
    }
    wake_.notify_all();
}

CaptchaFetchGuard::CaptchaFetchGuard(CaptchaImageState& state, std::string key)
    : state_(&state)
    , key_(std::move(key))
{}

// Empties the source's pointer, so one claim is released once even though both objects are
// destroyed.
CaptchaFetchGuard::CaptchaFetchGuard(CaptchaFetchGuard&& other) noexcept
    : spent(other.spent)
    , state_(std::exchange(other.state_, nullptr))
    , key_(std::move(other.key_))
{}

CaptchaFetchGuard::~CaptchaFetchGuard()
{
    if (state_ == nullptr)
    {
        return;
    }
    {
        // Releasing the claim and marking the id spent share one hold of the lock. Between two
        // holds, another request could find the id neither in flight nor spent and fetch it again.
        auto lists = locks::lock_named(state_->lists, STATE_SLOT);
        std::erase(lists->in_flight, key_);
        // With `spent` false and no image kept, the id ends up in no list, and the next request or
        // a woken waiter may claim it.
        if (find_served(*lists, key_) == nullptr && spent)
        {
            common::log::warn(
                LOG_TARGET,
                "captcha image: the fetch of {} reached the game and kept nothing — the id is spent, later requests "
                "get a local error",
                key_);
            if (lists->spent.size() >= RING_LIMIT)
            {
                lists->spent.pop_front();
            }
            lists->spent.push_back(key_);
        }
    }
    state_->wake_all();
}

GateResult captcha_gate(CaptchaImageState& state, const std::string& key, std::chrono::milliseconds wait)
{
    // Fixed once before the loop: releases of other ids wake this waiter too and must not extend
    // its time.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        std::uint64_t seen = 0;
        {
            auto lists = locks::lock_named(state.lists, STATE_SLOT);
            if (const ServedImage* image = find_served(*lists, key))
            {
                common::log::debug(
                    LOG_TARGET,
                    "captcha image: serving {} from the single-fetch cache ({} bytes)",
                    key,
                    image->bytes.size());
                return shared_image_answer(*image);
            }
            if (std::ranges::find(lists->spent, key) != lists->spent.end())
            {
                common::log::debug(LOG_TARGET, "captcha image: {} is spent — serving an error, not asking again", key);
                return gateway_timeout_answer();
            }
            // Check and claim happen under the same lock, so two requests for one id cannot both
            // become the fetcher.
            if (std::ranges::find(lists->in_flight, key) == lists->in_flight.end())
            {
                lists->in_flight.push_back(key);
                return CaptchaFetchGuard(state, key);
            }
            // Read under the state lock, so a release after it cannot be missed.
            seen = state.changes();
        }
        // A wake-up says only that some claim ended. The next round finds this id served, spent,
        // still in flight or free to claim.
        if (!state.wait_change(seen, deadline))
        {
            common::log::warn(
                LOG_TARGET,
                "captcha image: gave up waiting for the in-flight fetch of {} — serving an error rather than asking "
                "the game a second time",
                key);
            return gateway_timeout_answer();
        }
    }
}

void store_captcha_image(
    CaptchaImageState& state,
    std::string_view path,
    int status,
    std::span<const http::Header> headers,
    std::string_view body)
{
    const auto key = captcha_image_key(path);
    if (!key || status != 200 || body.empty())
    {
        return;
    }
    std::string content_type = http::find_header(headers, "Content-Type").value_or("");
    // The stored type is later sent as a response header, so a line break or other control
    // character in it must not get through; tab is allowed.
    if (content_type.empty() || std::ranges::any_of(content_type, is_control))
    {
        content_type = "image/png";
    }
    auto lists = locks::lock_named(state.lists, STATE_SLOT);
    // The first image stays; a second body for the same id is logged and dropped.
    if (const ServedImage* kept = find_served(*lists, *key))
    {
        common::log::warn(
            LOG_TARGET,
            "captcha image: {} was fetched upstream again ({} bytes, kept {}) — that captcha is now unanswerable; see "
            "docs/plans/2026-09-04-captcha-single-fetch.md",
            *key,
            body.size(),
            kept->bytes.size());
        return;
    }
    // Makes room before the push, so the ring holds at most 64 images; the 65th pushes out the
    // oldest.
    if (lists->served.size() >= RING_LIMIT)
    {
        lists->served.pop_front();
    }
    lists->served.push_back(ServedImage{*key, std::string(body), std::move(content_type)});
}

} // namespace rozuz_ovezoz::proxy::captcha
