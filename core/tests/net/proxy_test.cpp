// Requests through the proxy double, with the proxy chosen from the environment.
#include <gtest/gtest.h>

#include "net/http_agent.h"
#include "net/http_profiles.h"
#include "support/http_server.h"
#include "support/proxy_server.h"
#include "support/scoped_env.h"

namespace kest::net {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::ProxyServer;
using testing::Reply;
using testing::ScopedEnv;

// Clears every proxy variable of the machine running the tests, then sets the given ones.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(std::initializer_list<std::pair<const char*, std::string>> set) {
        for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy",
                                 "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"})
            env_.set(name, std::nullopt);
        for (const auto& [name, value] : set)
            env_.set(name, value);
    }

private:
    ScopedEnv env_;
};

// Requests through the proxy name their server "localhost" while the proxy is "127.0.0.1":
// WinHTTP as Wine implements it does not tunnel to a server whose host name equals the
// proxy's. The proxy double maps "localhost" back to 127.0.0.1.
std::string via_localhost(const HttpServer& server, std::string_view path) {
    return "http://localhost:" + std::to_string(server.port()) + std::string(path);
}

HttpProfile from_environment() {
    HttpProfile p = download_profile();
    p.overall_timeout = 10s;
    return p;
}

TEST(Proxy, PlainRequestsAreForwardedInAbsoluteForm) {
    HttpServer server;
    server.route("/data", Reply::text(200, "via proxy"));
    ProxyServer proxy;
    ProxyEnvironment env({{"HTTP_PROXY", proxy.address()}});
    HttpAgent agent(from_environment());

    auto reply = agent.get(via_localhost(server, "/data?k=v"), {}, 1000);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->body, "via proxy");
    EXPECT_EQ(proxy.forwarded(), std::vector<std::string>{via_localhost(server, "/data?k=v")});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/data?k=v");
}

TEST(Proxy, HttpsRequestsGoThroughACONNECTTunnel) {
    // The server behind the tunnel speaks plain HTTP, so the TLS handshake that follows the
    // tunnel fails: what matters is that the tunnel reached it.
    HttpServer server;
    ProxyServer proxy;
    ProxyEnvironment env({{"https_proxy", proxy.address()}});
    HttpAgent agent(from_environment());

    std::string authority = "localhost:" + std::to_string(server.port());
    auto reply = agent.get("https://" + authority + "/resolve", {}, 1000);
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().kind, HttpErrorKind::Proxy) << reply.error().message;
    EXPECT_EQ(proxy.connect_targets(), std::vector<std::string>{authority});
    EXPECT_EQ(server.connections(), 1);
}

TEST(Proxy, ExcludedHostsAndTheNoProxyProfileGoDirectly) {
    HttpServer server;
    server.route("/x", Reply::text(200, "direct"));
    ProxyServer proxy;
    {
        ProxyEnvironment env({{"ALL_PROXY", proxy.address()}, {"NO_PROXY", "localhost,127.0.0.1"}});
        auto reply = HttpAgent(from_environment()).get(server.url("/x"), {}, 1000);
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->body, "direct");
    }
    {
        ProxyEnvironment env({{"ALL_PROXY", proxy.address()}, {"HTTP_PROXY", proxy.address()}});
        auto reply = HttpAgent(control_profile()).get(server.url("/x"), {}, 1000);
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->body, "direct");
    }
    EXPECT_EQ(proxy.connections(), 0);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(Proxy, CredentialsInTheProxyValueAreSent) {
    HttpServer server;
    server.route("/x", Reply::text(200, "authorised"));
    ProxyServer proxy;
    proxy.require_basic_auth("user", "p@ss");
    ProxyEnvironment env(
        {{"HTTP_PROXY", "http://user:p%40ss@127.0.0.1:" + std::to_string(proxy.port())}});
    auto reply = HttpAgent(from_environment()).get(via_localhost(server, "/x"), {}, 1000);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->body, "authorised");
    EXPECT_EQ(proxy.forwarded().size(), 1u);
}

TEST(Proxy, UnusableOrUnreachableProxiesFailTheRequest) {
    HttpServer server;
    server.route("/x", Reply::text(200, "should not be reached"));
    std::uint16_t closed_port;
    {
        ProxyServer gone;
        closed_port = gone.port();
    }
    const std::string values[] = {"socks5://127.0.0.1:1080",
                                  "http://127.0.0.1:" + std::to_string(closed_port)};
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        ProxyEnvironment env({{"HTTP_PROXY", value}});
        auto reply = HttpAgent(from_environment()).get(via_localhost(server, "/x"), {}, 1000);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind, HttpErrorKind::Proxy) << reply.error().message;
    }
    EXPECT_EQ(server.connections(), 0);
}

} // namespace
} // namespace kest::net
