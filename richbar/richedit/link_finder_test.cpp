/*
 * Checks FindLinks against a table: each row holds a text and the links expected in it, in order.
 * One parameterised test compares the number of links, then each start and url. The length is
 * checked against the found url instead, so the rows leave it 0.
 */
#include "richbar/richedit/link_finder.h"

#include <gtest/gtest.h>

namespace kestrel::richbar::richedit {
namespace {

struct TLinkCase {
  const char* name;
  QString text;
  QList<TLink> links;
};

class LinkFinderTest : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(LinkFinderTest, Finds) {
  const QList<TLink> links = FindLinks(GetParam().text);
  // An ASSERT, since the loop indexes both lists by the size of one.
  ASSERT_EQ(links.size(), GetParam().links.size());
  for (qsizetype i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i].start, GetParam().links[i].start) << i;
    EXPECT_EQ(links[i].url.toStdString(), GetParam().links[i].url.toStdString()) << i;
    EXPECT_EQ(links[i].length, links[i].url.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFinderTest,
    ::testing::Values(
        TLinkCase{"EveryScheme",
                  "a http://a.b/c https://x.y ftp://f.g www.w.org mailto:me@h.de file:///tmp/x",
                  {{2, 0, "http://a.b/c"},
                   {15, 0, "https://x.y"},
                   {27, 0, "ftp://f.g"},
                   {37, 0, "www.w.org"},
                   {47, 0, "mailto:me@h.de"},
                   {62, 0, "file:///tmp/x"}}},
        TLinkCase{"AnyLetterCase", "HTTP://A.B and WWW.X.Y", {{0, 0, "HTTP://A.B"}, {15, 0, "WWW.X.Y"}}},
        TLinkCase{"TrailingPunctuationIsNotPart",
                  "(see www.x.org/a.) or http://y.z/?q=1, then",
                  {{5, 0, "www.x.org/a"}, {22, 0, "http://y.z/?q=1"}}},
        TLinkCase{"PrefixAloneIsNoLink", "www. http:// mailto: file:", {}},
        TLinkCase{"InsideAWordIsNoLink", "xhttp://a.b notwww.a.b a.www.b", {}},
        TLinkCase{"EndsAtBlanksAndQuotes",
                  "\"http://a.b\"\thttp://c.d",
                  {{1, 0, "http://a.b"}, {13, 0, "http://c.d"}}},
        TLinkCase{"NoLinks", "plain text with a . and http without colon", {}}),
    [](const ::testing::TestParamInfo<TLinkCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrel::richbar::richedit
