#pragma once

// One upstream fetch per captcha image: the game serves each captcha id once,
// and a second fetch makes that captcha unanswerable. The first request for an
// id fetches it; requests that come meanwhile wait for that fetch; later ones
// are answered from a small ring of served images; an id whose fetch reached
// the game without keeping an image is spent and answered locally with 504.
//
// Thread: any. One state per proxy service; every list changes under its one
// named lock, never held across a wait or a network exchange.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"

namespace rozuz_ovezoz::proxy::captcha
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy::captcha_image";
inline constexpr std::string_view STATE_SLOT = "captcha_image.state";
inline constexpr std::size_t RING_LIMIT = 64;
inline constexpr std::size_t MAX_KEY = 64;
inline constexpr std::chrono::seconds WAIT_LIMIT{30};

// The text after the first "?" of a "/modules/code/" path: 1 to 64 ASCII
// letters, digits, "-" or "_".
[[nodiscard]] std::optional<std::string> captcha_image_key(std::string_view path);

struct ServedImage
{
    std::string key;
    std::string bytes;
    std::string content_type;
};

struct CaptchaLists
{
    std::deque<ServedImage> served;
    std::deque<std::string> spent;
    std::vector<std::string> in_flight;
};

class CaptchaImageState
{
public:
    locks::Mutex<CaptchaLists> lists;

    // The wake-up count, read while the state is locked.
    [[nodiscard]] std::uint64_t changes();
    // Waits until the count moves past `seen` or the deadline; false on the deadline.
    bool wait_change(std::uint64_t seen, std::chrono::steady_clock::time_point deadline);
    // Wakes every waiter; called after the state lock is released.
    void wake_all();

private:
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    std::uint64_t changes_ = 0;
};

// Held by the one request that fetches an id; dropping it releases the claim
// and wakes the waiters. Move-only.
class CaptchaFetchGuard
{
public:
    CaptchaFetchGuard(CaptchaImageState& state, std::string key);
    CaptchaFetchGuard(CaptchaFetchGuard&& other) noexcept;
    CaptchaFetchGuard(const CaptchaFetchGuard&) = delete;
    CaptchaFetchGuard& operator=(const CaptchaFetchGuard&) = delete;
    CaptchaFetchGuard& operator=(CaptchaFetchGuard&&) = delete;
    ~CaptchaFetchGuard();

    [[nodiscard]] const std::string& key() const
    {
        return key_;
    }

    // Set before the send; cleared again when the game was never reached.
    bool spent = false;

private:
    CaptchaImageState* state_;
    std::string key_;
};

using GateResult = std::variant<message::Answer, CaptchaFetchGuard>;

// The shared image, a 504 (spent, or no image within `wait`), or the claim to
// fetch. May wait for another request's fetch.
[[nodiscard]] GateResult captcha_gate(
    CaptchaImageState& state,
    const std::string& key,
    std::chrono::milliseconds wait = WAIT_LIMIT);

// Keeps a 200 image of a captcha path; anything else is left.
void store_captcha_image(
    CaptchaImageState& state,
    std::string_view path,
    int status,
    std::span<const http::Header> headers,
    std::string_view body);

} // namespace rozuz_ovezoz::proxy::captcha
