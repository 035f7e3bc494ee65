#include "rozuz_ovezoz/proxy/captcha.hpp"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace proxy_captcha_test
{

namespace captcha = rozuz_ovezoz::proxy::captcha;
using namespace std::chrono_literals;

namespace
{
using Answer = rozuz_ovezoz::proxy::message::Answer;

bool is_guard(const captcha::GateResult& result)
{
    return std::holds_alternative<captcha::CaptchaFetchGuard>(result);
}

int status_of(const captcha::GateResult& result)
{
    return std::get<Answer>(result).status;
}
} // namespace

TEST(CaptchaImage, reads_the_key_from_the_query)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/modules/code/code.php?abc", "abc"},
        {"/modules/code/code.php?a-b_C9", "a-b_C9"},
        {"/modules/code/code.php?" + std::string(64, 'k'), std::string(64, 'k')},
        {"/modules/code/code.php?" + std::string(65, 'k'), std::nullopt},
        {"/modules/code/code.php?a.b", std::nullopt},
        {"/modules/code/code.php?", std::nullopt},
        {"/modules/code/code.php", std::nullopt},
        {"/main.php?abc", std::nullopt},
    };
    for (const auto& [path, key] : cases)
    {
        EXPECT_EQ(captcha::captcha_image_key(path), key) << path;
    }
}

TEST(CaptchaImage, a_fetch_that_never_reached_the_game_lets_a_waiter_fetch)
{
    captcha::CaptchaImageState state;
    auto first = captcha::captcha_gate(state, "k");
    ASSERT_TRUE(is_guard(first));
    auto waiter = std::async(std::launch::async, [&] { return captcha::captcha_gate(state, "k", 5s); });
    std::this_thread::sleep_for(50ms);
    {
        auto guard = std::move(std::get<captcha::CaptchaFetchGuard>(first));
        guard.spent = false; // the connection failed
    }
    EXPECT_TRUE(is_guard(waiter.get()));
}

TEST(CaptchaImage, a_fetch_that_reached_the_game_without_an_image_spends_the_id)
{
    captcha::CaptchaImageState state;
    {
        auto first = captcha::captcha_gate(state, "k");
        std::get<captcha::CaptchaFetchGuard>(first).spent = true;
    }
    EXPECT_EQ(status_of(captcha::captcha_gate(state, "k")), 504);
}

TEST(CaptchaImage, a_waiter_gives_up_after_its_limit_and_the_late_image_is_kept)
{
    captcha::CaptchaImageState state;
    auto first = captcha::captcha_gate(state, "k");
    ASSERT_TRUE(is_guard(first));
    EXPECT_EQ(status_of(captcha::captcha_gate(state, "k", 30ms)), 504);
    captcha::store_captcha_image(state, "/modules/code/code.php?k", 200, {}, "IMG");
    first = Answer{};
    const auto later = captcha::captcha_gate(state, "k");
    ASSERT_FALSE(is_guard(later));
    EXPECT_EQ(std::get<Answer>(later).body, "IMG");
    EXPECT_EQ(std::get<Answer>(later).header("Content-Type"), "image/png");
    EXPECT_EQ(std::get<Answer>(later).header("Cache-Control"), "no-store");
}

TEST(CaptchaImage, the_65th_image_pushes_the_first_out)
{
    captcha::CaptchaImageState state;
    const std::vector<rozuz_ovezoz::http::Header> headers = {{"Content-Type", "image/gif"}};
    for (int i = 0; i < 65; ++i)
    {
        captcha::store_captcha_image(state, "/modules/code/code.php?k" + std::to_string(i), 200, headers, "x");
    }
    EXPECT_TRUE(is_guard(captcha::captcha_gate(state, "k0")));
    EXPECT_FALSE(is_guard(captcha::captcha_gate(state, "k1")));
}

} // namespace proxy_captcha_test
