/*
 * Supplies the texts, addresses and credits that the about box uses when its creator passes no
 * settings of its own.
 */
#include "about/about_settings.h"

namespace kestrel::about {

TAboutSettings DefaultAboutSettings() {
  TAboutSettings settings;
  settings.credit_line_1 = QStringLiteral("Written by Mara Quell and Ivo Brandt");
  settings.credit_line_2 = QStringLiteral("Pictures and help by Lena Orsolt");
  // The web addresses are both the captions shown and the targets opened, so a change here alters
  // both.
  settings.web_address_1 = QStringLiteral("https://www.tarn.example/kestrel");
  settings.web_address_2 = QStringLiteral("https://www.tarn.example");
  // Written without "mailto:", which MailAddress adds.
  settings.mail_address = QStringLiteral("kestrel@tarn.example");
  // Kept as plain text: MailAddress encodes it, and the spaces become %20.
  settings.mail_subject = QStringLiteral("Tarn Kestrel Editor");
  // One entry per scrolled line, from top to bottom. An empty string is a blank line and counts
  // towards the length, which the box's test expects to be 42.
  settings.credits = {
      QStringLiteral("Tarn Kestrel Editor"),
      QStringLiteral("==================="),
      QString(),
      QStringLiteral("A knowledge base of folders and topics"),
      QString(),
      QString(),
      QStringLiteral("Design && Programming"),
      QStringLiteral("====================="),
      QString(),
      QStringLiteral("Mara Quell"),
      QStringLiteral("Ivo Brandt"),
      QString(),
      QString(),
      QStringLiteral("Pictures && Help Texts"),
      QString(),
      QStringLiteral("Lena Orsolt"),
      QString(),
      QString(),
      QStringLiteral("Built With"),
      QString(),
      QStringLiteral("Qt Widgets"),
      QStringLiteral("zlib (Deflate and CRC-32)"),
      QStringLiteral("the IJG JPEG library"),
      QStringLiteral("GoogleTest"),
      QString(),
      QString(),
      QStringLiteral("Testing"),
      QString(),
      QStringLiteral("Pia Vendel"),
      QStringLiteral("Oskar Lindqvam"),
      QStringLiteral("Runa Hess"),
      QString(),
      QString(),
      QStringLiteral("Thanks"),
      QString(),
      QStringLiteral("to everyone who sent a knowledge base,"),
      QStringLiteral("a fault report or a good idea,"),
      QStringLiteral("and to our families for their patience."),
      QString(),
      QString(),
      QStringLiteral("Tarn && Friends"),
      QStringLiteral("www.tarn.example"),
  };
  // The order is that of LightupLabel4 to LightupLabel6 from top to bottom. Each text is shown and
  // also opened, so it has to be an address.
  settings.credit_links = {QStringLiteral("https://www.qt.io"), QStringLiteral("https://zlib.net"),
                           QStringLiteral("https://www.ijg.org")};
  return settings;
}

}  // namespace kestrel::about
