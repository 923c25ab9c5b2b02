#include "config/share_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/environment.h"

namespace kest::config {
namespace {

// The whole outbound in its written form, so a stray or a missing key fails the comparison.
std::string outbound_text(const std::string& link, const ShareLinkOptions& options = {}) {
    auto out = parse_share_link(link, options);
    return out ? out->dump() : "error: " + out.error();
}

struct Case {
    std::string link;
    std::string expected; // compact JSON, or "error: " and the text
};

void expect_cases(std::initializer_list<Case> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(outbound_text(c.link), c.expected) << c.link;
}

class ShareLink : public ::testing::Test {};

TEST_F(ShareLink, Vless) {
    expect_cases({
        {"vless://0f1e-uuid@edge.example:443?type=tcp&security=reality&sni=cdn.example&fp=chrome"
         "&pbk=PubKey&sid=ab12&flow=xtls-rprx-vision&spx=%2F&encryption=none",
         R"({"flow":"xtls-rprx-vision","packet_encoding":"xudp","server":"edge.example",)"
         R"("server_port":443,"tag":"proxy","tls":{"enabled":true,"insecure":false,)"
         R"("reality":{"enabled":true,"public_key":"PubKey","short_id":"ab12"},)"
         R"("server_name":"cdn.example","utls":{"enabled":true,"fingerprint":"chrome"}},)"
         R"("type":"vless","uuid":"0f1e-uuid"})"},
        // Plain TLS without a fingerprint writes no uTLS.
        {"vless://u@h:8443?security=tls",
         R"({"packet_encoding":"xudp","server":"h","server_port":8443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false},"type":"vless","uuid":"u"})"},
        // REALITY without a fingerprint, or with an empty one, gets the engine's default one:
        // the engine refuses REALITY without uTLS. A fingerprint given is kept.
        {"vless://u@h?security=reality",
         R"({"packet_encoding":"xudp","server":"h","server_port":0,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,)"
         R"("reality":{"enabled":true,"public_key":"","short_id":""},)"
         R"("utls":{"enabled":true,"fingerprint":"chrome"}},"type":"vless","uuid":"u"})"},
        {"vless://u@h:443?security=reality&sni=s.example&pbk=K&sid=1&fp=",
         R"({"packet_encoding":"xudp","server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,)"
         R"("reality":{"enabled":true,"public_key":"K","short_id":"1"},"server_name":"s.example",)"
         R"("utls":{"enabled":true,"fingerprint":"chrome"}},"type":"vless","uuid":"u"})"},
        {"vless://u@h:443?security=reality&pbk=K&sid=1&fp=firefox",
         R"({"packet_encoding":"xudp","server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,)"
         R"("reality":{"enabled":true,"public_key":"K","short_id":"1"},)"
         R"("utls":{"enabled":true,"fingerprint":"firefox"}},"type":"vless","uuid":"u"})"},
        // The security value is matched exactly; the transport ignoring case.
        {"vless://u@h?security=TLS&type=TCP",
         R"({"packet_encoding":"xudp","server":"h","server_port":0,"tag":"proxy",)"
         R"("type":"vless","uuid":"u"})"},
        {" \xE3\x80\x80VLESS://Uu@Host.Example:1?type=RAW&sni=Ignored\xC2\xA0 ",
         R"({"packet_encoding":"xudp","server":"Host.Example","server_port":1,"tag":"proxy",)"
         R"("type":"vless","uuid":"Uu"})"},
        {"vless://[2001:db8::1]:443?security=tls&fp=firefox&flow=",
         R"({"packet_encoding":"xudp","server":"2001:db8::1","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"utls":{"enabled":true,"fingerprint":"firefox"}},)"
         R"("type":"vless","uuid":""})"},
        {"vless://",
         R"({"packet_encoding":"xudp","server":"","server_port":0,"tag":"proxy","type":"vless",)"
         R"("uuid":""})"},
    });
}

TEST_F(ShareLink, Hysteria2) {
    expect_cases({
        {"hy2://secret@h.example:8443/"
         "?obfs=Salamander&obfs-password=op&sni=s.example&insecure=TRUE",
         R"({"obfs":{"password":"op","type":"salamander"},"password":"secret",)"
         R"("server":"h.example","server_port":8443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":true,"server_name":"s.example"},"type":"hysteria2"})"},
        {"hy2://user:pass@h?obfs=other&obfs-password=op&insecure=yes",
         R"({"password":"pass","server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"server_name":"h"},"type":"hysteria2"})"},
        {"hy2://user:@h?insecure=1",
         R"({"password":"user","server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":true,"server_name":"h"},"type":"hysteria2"})"},
        {"HY2://h?obfs=salamander",
         R"({"obfs":{"password":"","type":"salamander"},"password":"","server":"h",)"
         R"("server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"server_name":"h"},"type":"hysteria2"})"},
    });
    EXPECT_EQ(outbound_text("hysteria2://p%40ss@h.example:1?sni=s"),
              outbound_text("hy2://p%40ss@h.example:1?sni=s"));
    EXPECT_EQ(outbound_text("Hysteria2://p%40ss@h.example:1?sni=s"),
              outbound_text("hy2://p%40ss@h.example:1?sni=s"));
}

TEST_F(ShareLink, Hysteria) {
    expect_cases({
        {"hysteria://h.example:443?upmbps=50&downmbps=200&auth=a1&obfsParam=op&peer=p.example"
         "&insecure=1&alpn=h3,,h2",
         R"({"auth_str":"a1","down_mbps":200,"obfs":"op","server":"h.example","server_port":443,)"
         R"("tag":"proxy","tls":{"alpn":["h3","","h2"],"enabled":true,"insecure":true,)"
         R"("server_name":"p.example"},"type":"hysteria","up_mbps":50})"},
        // The userinfo is not used; unusable numbers fall back, signed ones are kept.
        {"hysteria://u:p@h?upmbps=0&downmbps=abc&alpn=h3,",
         R"({"down_mbps":100,"server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"alpn":["h3",""],"enabled":true,"insecure":false,"server_name":"h"},)"
         R"("type":"hysteria","up_mbps":20})"},
        {"hysteria://h?upmbps=-5&downmbps=%2B7",
         R"({"down_mbps":7,"server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"server_name":"h"},"type":"hysteria",)"
         R"("up_mbps":-5})"},
        {"hysteria://h?upmbps=%2B-5&downmbps=9223372036854775808&alpn=+h3",
         R"({"down_mbps":100,"server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"alpn":[" h3"],"enabled":true,"insecure":false,"server_name":"h"},)"
         R"("type":"hysteria","up_mbps":20})"},
        {"hysteria://h?upmbps=-9223372036854775808&downmbps=5x&upMbps=1",
         R"({"down_mbps":100,"server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"server_name":"h"},"type":"hysteria",)"
         R"("up_mbps":-9223372036854775808})"},
    });
}

TEST_F(ShareLink, NaiveProxy) {
    expect_cases({
        {"naive+https://user:pass@n.example:8443?uot=TRUE&quic_congestion_control=bbr&padding=1",
         R"({"insecure_concurrency":2,"password":"pass","quic_congestion_control":"bbr",)"
         R"("server":"n.example","server_port":8443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"server_name":"n.example"},"type":"naive",)"
         R"("udp_over_tcp":{"enabled":true,"version":2},"username":"user"})"},
        {"NAIVE+HTTPS://u:@h?quic=1",
         R"({"password":"","quic":true,"server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"server_name":"h"},"type":"naive","username":"u"})"},
        {"naive://u@h",
         R"({"insecure_concurrency":2,"password":"","server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"server_name":"h"},"type":"naive","username":"u"})"},
        {"naive+https://h?quic=yes&uot=0",
         R"({"insecure_concurrency":2,"password":"","server":"h","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"server_name":"h"},"type":"naive","username":""})"},
        // No recognised prefix: the text is read as it stands.
        {"user:pw@my-naive.example:8443",
         R"({"insecure_concurrency":2,"password":"pw","server":"my-naive.example",)"
         R"("server_port":8443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"server_name":"my-naive.example"},"type":"naive",)"
         R"("username":"user"})"},
        // Another scheme whose fragment names naive keeps its whole text before the fragment.
        {"ss://x@h:1#naive",
         R"({"insecure_concurrency":2,"password":"","server":"ss","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"server_name":"ss"},"type":"naive","username":""})"},
    });
}

// The switch as the caller reads it from an environment holding only "KEST_NO_UOT".
ShareLinkOptions options_for(const std::optional<std::string>& no_uot) {
    auto env = [&](std::string_view name) {
        return name == "KEST_NO_UOT" ? no_uot : std::optional<std::string>();
    };
    return {config_environment_from(env, '/').udp_over_tcp_disabled};
}

TEST_F(ShareLink, NaiveUdpOverTcpFollowsTheEnvironmentSwitch) {
    const std::string link = "naive+https://h?uot=1";
    const std::string with_uot = R"({"insecure_concurrency":2,"password":"","server":"h",)"
                                 R"("server_port":443,"tag":"proxy",)"
                                 R"("tls":{"enabled":true,"server_name":"h"},"type":"naive",)"
                                 R"("udp_over_tcp":{"enabled":true,"version":2},"username":""})";
    const std::string without_uot = R"({"insecure_concurrency":2,"password":"","server":"h",)"
                                    R"("server_port":443,"tag":"proxy",)"
                                    R"("tls":{"enabled":true,"server_name":"h"},"type":"naive",)"
                                    R"("username":""})";
    struct EnvCase {
        std::optional<std::string> value;
        const std::string& expected;
    };
    const EnvCase cases[] = {
        {std::nullopt, with_uot}, {"1", without_uot}, {" 1", with_uot},
        {"1 ", with_uot},         {"true", with_uot}, {"", with_uot},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outbound_text(link, options_for(c.value)), c.expected)
            << c.value.value_or("<unset>");
    EXPECT_EQ(outbound_text("naive+https://h", options_for("1")), without_uot);
}

TEST_F(ShareLink, PortFallsBackOnlyWhenEmptyOrTooLarge) {
    struct PortCase {
        std::string port;
        std::string vless;
        std::string others;
    };
    const PortCase cases[] = {
        {"", "0", "443"},
        {":", "0", "443"},
        {":0", "0", "0"},
        {":0443", "443", "443"},
        {":65536", "65536", "65536"},
        {":9223372036854775807", "9223372036854775807", "9223372036854775807"},
        {":99999999999999999999", "0", "443"},
    };
    for (const auto& c : cases) {
        auto port_of = [&](const std::string& scheme) {
            auto out = parse_share_link(scheme + "h" + c.port, {});
            return out ? out->at("server_port").dump() : out.error();
        };
        EXPECT_EQ(port_of("vless://"), c.vless) << c.port;
        for (const char* scheme : {"hy2://", "hysteria://", "naive+https://"})
            EXPECT_EQ(port_of(scheme), c.others) << scheme << c.port;
    }
}

TEST_F(ShareLink, FragmentAddressReplacesTheServerOfATlsHost) {
    expect_cases({
        {"vless://u@h.example:443?security=tls#203.0.113.7",
         R"({"packet_encoding":"xudp","server":"203.0.113.7","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"server_name":"h.example"},"type":"vless",)"
         R"("uuid":"u"})"},
        {"vless://u@h.example:443?security=reality&sni=s.example#  2001:db8::7 ",
         R"({"packet_encoding":"xudp","server":"2001:db8::7","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,)"
         R"("reality":{"enabled":true,"public_key":"","short_id":""},"server_name":"s.example",)"
         R"("utls":{"enabled":true,"fingerprint":"chrome"}},"type":"vless","uuid":"u"})"},
        {"hy2://p@h.example?sni=s.example#203.0.113.7",
         R"({"password":"p","server":"203.0.113.7","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"server_name":"s.example"},"type":"hysteria2"})"},
        // An empty host leaves an empty name, which the fragment step fills from the server.
        {"naive+https://#198.51.100.2",
         R"({"insecure_concurrency":2,"password":"","server":"198.51.100.2","server_port":443,)"
         R"("tag":"proxy","tls":{"enabled":true,"server_name":""},"type":"naive","username":""})"},
    });
}

TEST_F(ShareLink, FragmentIsIgnoredUnlessItIsABareAddressForATlsHost) {
    const std::string hy2 = R"({"password":"p","server":"h.example","server_port":443,)"
                            R"("tag":"proxy","tls":{"enabled":true,"insecure":false,)"
                            R"("server_name":"h.example"},"type":"hysteria2"})";
    for (const char* fragment :
         {"", "#", "#my server", "#203.0.113.7:443", "#[2001:db8::1]", "#010.0.0.1",
          "#203.0.113.7#x", "#fe80::1%eth0", "#203.0.113.7/32"})
        EXPECT_EQ(outbound_text(std::string("hy2://p@h.example") + fragment), hy2) << fragment;

    // A server that already is an address, and a VLESS link without TLS, stay as they are.
    expect_cases({
        {"hy2://p@198.51.100.1#203.0.113.7",
         R"({"password":"p","server":"198.51.100.1","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"server_name":"198.51.100.1"},)"
         R"("type":"hysteria2"})"},
        {"hy2://p@[2001:db8::5]#203.0.113.7",
         R"({"password":"p","server":"2001:db8::5","server_port":443,"tag":"proxy",)"
         R"("tls":{"enabled":true,"insecure":false,"server_name":"2001:db8::5"},)"
         R"("type":"hysteria2"})"},
        {"vless://u@h.example:443#203.0.113.7",
         R"({"packet_encoding":"xudp","server":"h.example","server_port":443,"tag":"proxy",)"
         R"("type":"vless","uuid":"u"})"},
    });
}

TEST_F(ShareLink, RefusesWhatItCannotCarry) {
    const std::string unsupported = "error: данный тип протокола не поддерживается клиентом";
    const std::string quic = "error: naive+quic не поддерживается — используйте naive+https";
    expect_cases({
        {"ss://YWVzOnBhc3M@h:8388", unsupported},
        {"trojan://pw@h:443", unsupported},
        {"plain text", unsupported},
        {"", unsupported},
        {"  \t ", unsupported},
        {"hysteria3://h", unsupported},
        {"naive+quic://u:p@h:443", quic},
        {"NAIVE+QUIC://u:p@h", quic},
        // Kind and the naive+quic check come before the URL is read.
        {"naive+quic://[::1", quic},
        {"vless://u@h?type=ws",
         "error: транспорт «ws» не поддерживается — нужен tcp (tls/reality)"},
        {"vless://u@h?type=WS&security=tls",
         "error: транспорт «ws» не поддерживается — нужен tcp (tls/reality)"},
        {"vless://u@h?type=gRPC",
         "error: транспорт «grpc» не поддерживается — нужен tcp (tls/reality)"},
        {"vless://u@h?type=%D0%92%D0%95%D0%91",
         "error: транспорт «веб» не поддерживается — нужен tcp (tls/reality)"},
        {"vless://u@h:44a3?type=ws", "error: некорректная ссылка: неверный порт «44a3»"},
        {"hy2://[::1", "error: некорректная ссылка: незакрытая скобка в адресе IPv6"},
        {"hysteria://h\tx", "error: некорректная ссылка: управляющий символ"},
        {"naive://h%zz", "error: некорректная ссылка: неверная escape-последовательность в «h%zz»"},
        {"my-naive.example:port", "error: некорректная ссылка: неверный порт «port»"},
    });
}

} // namespace
} // namespace kest::config
