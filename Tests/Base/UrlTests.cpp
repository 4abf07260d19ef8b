/*
 * Checks the URL parser by flattening each result into one line of text, so that a single
 * comparison covers all parts and a refusal alike. The parser is strict: it refuses text with a
 * character or escape out of place and repairs nothing. Accepted parts come back as written, with
 * case and percent escapes kept; lowercase forms are asked for separately.
 */
#include "Base/Url.h"

#include <gtest/gtest.h>

using Base::Url;

namespace {

// A compact picture of the parsed parts, or "refused".
std::string describe(std::string_view text) {
    const auto url = Url::parse(text);
    if (!url)
        return "refused";
    std::string out = "scheme=" + url->scheme;
    if (url->userinfo)
        out += " user=" + *url->userinfo;
    if (url->host)
        out += " host=" + *url->host;
    if (url->port)
        out += " port=" + std::to_string(*url->port);
    out += " path=" + url->path;
    if (url->query)
        out += " query=" + *url->query;
    if (url->fragment)
        out += " fragment=" + *url->fragment;
    return out;
}

} // namespace

TEST(Url, ParsesComponents) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"https://allowed.example@evil.example/x",
         "scheme=https user=allowed.example host=evil.example path=/x"},
        {"https://h/x", "scheme=https host=h path=/x"},
        {"http://h", "scheme=http host=h path="},
        {"HTTPS://H.Example:8443/a/b?q=1&r=/x?#frag/?",
         "scheme=HTTPS host=H.Example port=8443 path=/a/b query=q=1&r=/x? fragment=frag/?"},
        {"https:///p", "scheme=https host= path=/p"},
        {"https://@h", "scheme=https user= host=h path="},
        {"https://u:p@h:/", "scheme=https user=u:p host=h path=/"},
        {"https://h?", "scheme=https host=h path= query="},
        {"https://h#", "scheme=https host=h path= fragment="},
        {"https://h/a%20b%2F", "scheme=https host=h path=/a%20b%2F"},
        {"https://h/@:!$&'()*+,;=-._~", "scheme=https host=h path=/@:!$&'()*+,;=-._~"},
        {"http://[::1]:80/", "scheme=http host=[::1] port=80 path=/"},
        {"http://[2001:db8::7]/", "scheme=http host=[2001:db8::7] path=/"},
        {"http://[::ffff:192.0.2.1]/", "scheme=http host=[::ffff:192.0.2.1] path=/"},
        {"http://[1:2:3:4:5:6:7:8]/", "scheme=http host=[1:2:3:4:5:6:7:8] path=/"},
        {"http://[v7.x:y]/", "scheme=http host=[v7.x:y] path=/"},
        {"http://192.0.2.1:65535", "scheme=http host=192.0.2.1 port=65535 path="},
        {"mailto:a@b", "scheme=mailto path=a@b"},
        {"file:///x", "scheme=file host= path=/x"},
        {"urn:isbn:123", "scheme=urn path=isbn:123"},
        {"a+b-c.d:", "scheme=a+b-c.d path="},
        // Refused.
        {"", "refused"},
        {"words", "refused"},
        {"/tmp/a", "refused"},
        {"://h", "refused"},
        {"1http://h", "refused"},
        {"ht tp://h", "refused"},
        {"https://h/a b", "refused"},
        {" https://h", "refused"},
        {"https://h\t", "refused"},
        {"https://h/\x7f", "refused"},
        {"https://h/\n", "refused"},
        {"https://h/é", "refused"},
        {"https://hé/", "refused"},
        {"https://h/%", "refused"},
        {"https://h/%2", "refused"},
        {"https://h/%zz", "refused"},
        {"https://h?%G0", "refused"},
        {"https://h#%", "refused"},
        {"https://h#a#b", "refused"},
        {"https://u%4@h", "refused"},
        {"https://a@b@c/", "refused"},
        {"https://a@b@c", "refused"},
        {"https://ev%69l.example/", "refused"},
        {"https://h:port/", "refused"},
        {"https://h:65536/", "refused"},
        {"https://h:1:2/", "refused"},
        {"https://[::1/", "refused"},
        {"https://[::1]x/", "refused"},
        {"https://[1:2:3:4:5:6:7:8:9]/", "refused"},
        {"https://[1::2::3]/", "refused"},
        {"https://[12345::]/", "refused"},
        {"https://[::256.0.0.1]/", "refused"},
        {"https://h/[x]", "refused"},
        {"https://h/<x>", "refused"},
        {"https://h/\"", "refused"},
        {"https://h/\\", "refused"},
        {"https://h/{}", "refused"},
        {"https://h/|^`", "refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(c.text), c.expected);
    }
}

TEST(Url, LowercasedParts) {
    const auto url = Url::parse("HtTpS://WWW.Example.COM/Path");
    // The lines below dereference the result, so a refusal must end the test here.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->lowercasedScheme(), "https");
    EXPECT_EQ(url->lowercasedHost(), "www.example.com");
    // Parsing and the lowercase calls leave the path alone, because its case can matter to a
    // server.
    EXPECT_EQ(url->path, "/Path");
    // A URL without a host gives an empty string here, not an absent value, so a caller cannot
    // tell it from an empty host.
    EXPECT_EQ(Url::parse("mailto:a@b")->lowercasedHost(), "");
}
