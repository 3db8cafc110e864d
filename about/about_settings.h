// The values the about box shows: credit lines, addresses and the credits
// list. The box fixes how they are shown and used; these are its defaults.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace kestrel::about {

struct TAboutSettings {
  QString credit_line_1;                // Label3
  QString credit_line_2;                // Label10
  QString web_address_1;                // LightupLabel2
  QString web_address_2;                // LightupLabel3
  QString mail_address;                 // LightupLabel1
  QString mail_subject;                 // the subject of a message started from it
  QStringList credits;                  // the lines of Marquee2
  std::array<QString, 3> credit_links;  // LightupLabel4, LightupLabel5, LightupLabel6
};

TAboutSettings DefaultAboutSettings();

}  // namespace kestrel::about
