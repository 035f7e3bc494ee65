#include "support/test_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/fixtures.hpp"
#include "support/sandbox.hpp"

namespace test_server_test
{

namespace
{

TEST(TestServer, answers_scripted_replies_with_raw_bytes_and_records_requests)
{
    test_support::TestServer server;
    const std::string cp1251_body("\xcf\xf0\xe8\xe2\xe5\xf2", 6); // "Привет" in windows-1251
    server.on(
        "GET",
        "/main.php",
        test_support::Reply{
            .status = 200,
            .headers = {{"Content-Type", "text/html; charset=windows-1251"}, {"Set-Cookie", "a=1"}},
            .body = cp1251_body});

    httplib::Client client("127.0.0.1", server.port());
    auto res = client.Get("/main.php?x=1", {{"X-Test", "yes"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, cp1251_body);
    EXPECT_EQ(res->get_header_value("Set-Cookie"), "a=1");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=windows-1251");

    auto missing = client.Post("/nowhere", "k=v", "application/x-www-form-urlencoded");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/main.php");
    EXPECT_EQ(requests[0].target, "/main.php?x=1");
    EXPECT_EQ(requests[0].header("x-test"), "yes");
    EXPECT_EQ(requests[1].body, "k=v");
}

TEST(Fixtures, read_as_raw_bytes)
{
    std::string bytes = test_support::load_fixture("support/cp1251-sample.html");
    EXPECT_NE(bytes.find('\xcf'), std::string::npos);
}

TEST(Sandbox, removes_its_folder)
{
    std::filesystem::path root;
    {
        test_support::Sandbox sandbox;
        sandbox.write("a/b.txt", "x");
        EXPECT_EQ(sandbox.read("a/b.txt"), "x");
        root = sandbox.root();
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

} // namespace

} // namespace test_server_test
