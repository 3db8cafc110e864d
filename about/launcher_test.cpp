/*
 * Checks how a caption becomes a web address and how a recipient and a subject become a mailto
 * address, comparing the QUrl's text and parts, and its validity when the input is blank.
 */
#include "about/launcher.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace kestrel::about {
namespace {

TEST(WebAddress, CaptionsAsAddresses) {
  EXPECT_EQ(WebAddress("https://www.tarn.example/kestrel").toString().toStdString(),
            "https://www.tarn.example/kestrel");
  // A caption without a scheme is expected to gain http, while one that has a scheme keeps it.
  EXPECT_EQ(WebAddress("www.tarn.example").toString().toStdString(), "http://www.tarn.example");
  EXPECT_EQ(WebAddress(" https://tarn.example ").toString().toStdString(), "https://tarn.example");
  EXPECT_FALSE(WebAddress("").isValid());
  EXPECT_FALSE(WebAddress("   ").isValid());
}

TEST(MailAddress, RecipientAndEncodedSubject) {
  const QUrl plain = MailAddress("kestrel@tarn.example", "Tarn Kestrel Editor");
  EXPECT_EQ(plain.toString(QUrl::FullyEncoded).toStdString(),
            "mailto:kestrel@tarn.example?subject=Tarn%20Kestrel%20Editor");
  // Characters that would end the subject or start another field stay in it.
  const QString awkward = "Q&A? #1 = 100% sure";
  // Here &, ?, # and % all have a meaning in a URL, so the address is parsed back: an unescaped #
  // would start a fragment and an unescaped & a second query item.
  const QUrl address = MailAddress("kestrel@tarn.example", awkward);
  EXPECT_EQ(address.path().toStdString(), "kestrel@tarn.example");
  EXPECT_EQ(QUrlQuery(address).queryItemValue("subject", QUrl::FullyDecoded).toStdString(),
            awkward.toStdString());
  EXPECT_FALSE(address.hasFragment());
  EXPECT_FALSE(MailAddress("", "subject").isValid());
  EXPECT_FALSE(MailAddress("  ", "subject").isValid());
}

}  // namespace
}  // namespace kestrel::about
