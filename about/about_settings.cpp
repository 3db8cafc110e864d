#include "about/about_settings.h"

namespace kestrel::about {

TAboutSettings DefaultAboutSettings() {
  TAboutSettings settings;
  settings.credit_line_1 = QStringLiteral("Written by the Kestrel developers");
  settings.credit_line_2 = QStringLiteral("Pictures and help texts made for Kestrel");
  settings.web_address_1 = QStringLiteral("https://www.tarn.example/kestrel");
  settings.web_address_2 = QStringLiteral("https://www.tarn.example");
  settings.mail_address = QStringLiteral("kestrel@tarn.example");
  settings.mail_subject = QStringLiteral("Tarn Kestrel Editor");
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
      QStringLiteral("the Kestrel developers"),
      QString(),
      QString(),
      QStringLiteral("Pictures && Help Texts"),
      QString(),
      QStringLiteral("the Kestrel developers"),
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
      QStringLiteral("Thanks"),
      QString(),
      QStringLiteral("to everyone who sent a knowledge base,"),
      QStringLiteral("a fault report or a good idea."),
      QString(),
      QString(),
      QStringLiteral("Tarn"),
      QStringLiteral("www.tarn.example"),
  };
  settings.credit_links = {QStringLiteral("https://www.qt.io"), QStringLiteral("https://zlib.net"),
                           QStringLiteral("https://www.ijg.org")};
  return settings;
}

}  // namespace kestrel::about
