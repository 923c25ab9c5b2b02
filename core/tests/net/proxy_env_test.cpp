#include "net/proxy_env.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace kest::net {
namespace {

using testing::ScopedEnv;

TEST(ProxyEnv, ProxyValuesAreParsed) {
    struct Case {
        const char* value;
        Proxy expected;
    };
    const Case cases[] = {
        {"127.0.0.1:3128", {"127.0.0.1", 3128, "", ""}},
        {"http://Proxy.Example:8080/", {"proxy.example", 8080, "", ""}},
        {"HTTP://proxy.example", {"proxy.example", 80, "", ""}},
        {" http://u%40corp:p%3Ass@proxy:3128 ", {"proxy", 3128, "u@corp", "p:ss"}},
        {"http://user@proxy:1", {"proxy", 1, "user", ""}},
        {"http://[::1]:8080", {"::1", 8080, "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto proxy = parse_proxy(c.value);
        ASSERT_TRUE(proxy) << proxy.error();
        EXPECT_EQ(*proxy, c.expected);
    }
    for (const char* bad : {"socks5://127.0.0.1:1080", "https://proxy:443", "http://:8080",
                            "proxy:0", "proxy:70000", "proxy:80a", "[::1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_proxy(bad));
    }
}

TEST(ProxyEnv, NoProxyEntriesMatchHostsAndDomains) {
    struct Case {
        const char* no_proxy;
        const char* host;
        bool direct;
    };
    const Case cases[] = {
        {"*", "anything.example", true},
        {"example.com", "example.com", true},
        {"example.com", "www.Example.com", true},
        {"example.com", "notexample.com", false},
        {".example.com", "example.com", true},
        {"*.example.com", "a.b.example.com", true},
        {"EXAMPLE.COM", "example.com.", true},
        {" other.org , example.com ", "example.com", true},
        {"example.com:8443", "example.com", true},
        {"localhost,127.0.0.1", "127.0.0.1", true},
        {"localhost,127.0.0.1", "127.0.0.2", false},
        {"10.0.0.0/8", "10.20.30.40", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"192.168.1.0/24", "192.168.1.255", true},
        {"0.0.0.0/0", "8.8.8.8", true},
        {"10.0.0.0/33", "10.0.0.1", false},
        {"[::1]", "::1", true},
        {"::1", "::1", true},
        {"[0:0::1]", "::1", true},
        {"::2", "::1", false},
        {"", "example.com", false},
        {",,", "example.com", false},
        {".", "example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.no_proxy) + " / " + c.host);
        EXPECT_EQ(no_proxy_matches(c.no_proxy, c.host), c.direct);
    }
}

TEST(ProxyEnv, ChoiceFollowsTheExclusionsAndRefusesUnusableValues) {
    auto url = *parse_url("https://dns.example/resolve");
    struct Case {
        ProxyEnv env;
        std::optional<std::string> authority; // none: direct
    };
    const Case cases[] = {
        {{"", ""}, std::nullopt},
        {{"http://p:3128", ""}, "p:3128"},
        {{"http://p:3128", "other.example"}, "p:3128"},
        {{"http://p:3128", "example"}, std::nullopt},
        {{"http://p:3128", "*"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.proxy + " / " + c.env.no_proxy);
        auto chosen = choose_proxy(c.env, url);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->has_value(), c.authority.has_value());
        if (*chosen && c.authority) {
            EXPECT_EQ((*chosen)->authority(), *c.authority);
        }
    }
    EXPECT_FALSE(choose_proxy({"socks5://p:1080", ""}, url));
    // An excluded host goes directly even when the value would be unusable.
    EXPECT_TRUE(choose_proxy({"socks5://p:1080", "dns.example"}, url));
}

TEST(ProxyEnv, VariablesAreReadInTheirOrderOfPrecedence) {
    const char* all[] = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY", "https_proxy",
                         "HTTP_PROXY", "http_proxy", "NO_PROXY",    "no_proxy"};
    ScopedEnv env;
    for (const char* name : all)
        env.set(name, std::nullopt);
    EXPECT_EQ(read_proxy_env().proxy, "");

    env.set("http_proxy", "http://h:1");
    EXPECT_EQ(read_proxy_env().proxy, "http://h:1");
    env.set("HTTPS_PROXY", "http://s:2");
    EXPECT_EQ(read_proxy_env().proxy, "http://s:2");
    env.set("ALL_PROXY", "http://a:3");
    EXPECT_EQ(read_proxy_env().proxy, "http://a:3");
    // An empty value counts as unset.
    env.set("ALL_PROXY", "");
    EXPECT_EQ(read_proxy_env().proxy, "http://s:2");

    env.set("no_proxy", "internal.example");
    EXPECT_EQ(read_proxy_env().no_proxy, "internal.example");
}

} // namespace
} // namespace kest::net
