#pragma once
// Which HTTP proxy a request goes through, from the usual environment variables.
//
// One proxy serves every scheme: the first non-empty value of ALL_PROXY, all_proxy,
// HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy. An https:// request reaches its server
// through a CONNECT tunnel of that proxy; an http:// request is sent to the proxy itself in
// absolute form ("GET http://host:port/path"), the way HTTP proxies expect plain requests, so
// HTTP_PROXY also carries http:// traffic. NO_PROXY (or no_proxy) lists the hosts that are
// reached directly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "net/url.h"

namespace kest::net {

// The raw values as read, "" for an unset variable.
struct ProxyEnv {
    std::string proxy;
    std::string no_proxy;
};

struct Proxy {
    std::string host; // an IPv6 address without brackets
    std::uint16_t port = 80;
    std::string user; // percent-decoded; empty when the value names none
    std::string password;

    bool operator==(const Proxy&) const = default;
    // host:port, the host in brackets when it is an IPv6 address.
    std::string authority() const;
};

// Reads the variables of the process environment.
ProxyEnv read_proxy_env();

// "host:port", "http://host:port", "http://user:pass@host:port/"; without a port, 80.
// Other proxy schemes (socks5://, https://) are refused: a request must fail rather than
// bypass the proxy the user set.
Expected<Proxy> parse_proxy(std::string_view value);

// Comma-separated entries, blanks around them ignored, letter case ignored: "*" matches every
// host; "example.com", ".example.com" and "*.example.com" match example.com and every name
// below it; an IP address matches itself (IPv6 with or without brackets); "10.0.0.0/8"
// matches the IPv4 addresses of that network. A ":port" after a name is ignored.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host);

// The proxy for a request to url, none when it goes directly; an error when the proxy value
// cannot be used.
Expected<std::optional<Proxy>> choose_proxy(const ProxyEnv& env, const Url& url);

} // namespace kest::net
