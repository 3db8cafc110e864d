#include "about/about_box2.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "about/lightup_label.h"
#include "about/marquee.h"
#include "about/system_data.h"
#include "about/test_seams.h"
#include "testing/fake_dialogs.h"
#include "testing/screenshot.h"

namespace kestrel::about {
namespace {

using testing::TFakeDialogs;
using testing::TShownMessage;

// The value labels of the System page, in row order, without their captions.
constexpr const char* kSystemValues[] = {"txtPlatform", "txtMajor", "txtMinor", "PhysMem",
                                         "FreeRes",     "txtArch",  "txtType",  "txtNum"};
// The widgets that give way to the scrolling credits and come back when it ends.
constexpr const char* kOverlay[] = {"Image4",        "Image5",        "Image6",
                                    "LightupLabel4", "LightupLabel5", "LightupLabel6"};

// Fixed facts whose displayed forms SystemPageFromTheSystemData spells out, such as platform code
// 2 as "Windows NT" and processor type 586 as "Intel Pentium".
TSystemFacts OldMachine() {
  TSystemFacts facts;
  facts.total_memory_bytes = 128 * 1024 * 1024;
  facts.memory_load_percent = 37;
  facts.architecture_code = 0;
  facts.processor_type = 586;
  facts.processor_count = 2;
  facts.platform_code = 2;
  facts.major_version = 4;
  facts.minor_version = 0;
  return facts;
}

TVersionInfo Version1234() {
  TVersionInfo info;
  info.file_version_ms = 0x00010002;
  info.file_version_ls = 0x00030004;
  // The pair has to match the block name in the string's path below: 0x0409 and 0x04E4 written as
  // eight hex digits are 040904E4.
  info.translations = {{0x0409, 0x04E4}};
  info.strings["\\StringFileInfo\\040904E4\\LegalCopyright"] = "Copyright (C) Tarn";
  return info;
}

class AboutBoxTest : public ::testing::Test {
 protected:
  // A shown box on the fixture's seams, with what `change` alters.
  std::unique_ptr<TAboutBox2> MakeBox(const std::function<void(TAboutServices&)>& change = {}) {
    TAboutServices services;
    services.system_data = &system_data;
    services.launcher = &launcher;
    services.dialogs = &dialogs;
    services.version_info = Version1234();
    // The second address has no scheme on purpose, so that a click on it shows how the missing
    // part is filled in.
    services.settings.credit_links = {"https://one.example", "www.two.example", "https://three.example"};
    // Runs after the defaults are set, so a test can override whichever of them it needs.
    if (change) change(services);
    auto made = std::make_unique<TAboutBox2>(nullptr, std::move(services));
    made->show();
    return made;
  }

  template <class T = QLabel>
  T* Child(const char* name) {
    // Searches the whole box, including pages that are not in front. The expectation puts the
    // missing name into the failure report.
    T* child = box->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QString Text(const char* name) { return Child(name)->text(); }
  // Reads the widget's own hidden flag, so it also answers for parts of a page that is not in
  // front.
  bool Shown(const char* name) { return !Child<QWidget>(name)->isHidden(); }
  // Goes through the tab widget, so the box's own handler runs as it does for a user. Choosing the
  // page already in front emits no signal, which is why the tests leave Credits before choosing it
  // again.
  void ChoosePage(int index) { Child<QTabWidget>("PageControl1")->setCurrentIndex(index); }
  TMarquee* Marquee() { return Child<TMarquee>("Marquee2"); }
  void Click(const char* link) { QTest::mouseClick(Child<TLightupLabel>(link), Qt::LeftButton); }

  TFixedSystemData system_data{OldMachine()};
  TRecordingLauncher launcher;
  TFakeDialogs dialogs;
  std::unique_ptr<TAboutBox2> box = MakeBox();
};

TEST_F(AboutBoxTest, WindowAndPages) {
  EXPECT_EQ(box->windowTitle().toStdString(), "About");
  EXPECT_EQ(box->size(), QSize(357, 375));
  EXPECT_EQ(box->minimumSize(), box->maximumSize());  // the border does not resize
  // Centred on the screen: its middle lies on the screen's centre, give or
  // take the window frame.
  const QRect frame = box->frameGeometry();
  // The middle third of the frame in each direction. A frame of 357 x 375 loses 119 pixels on the
  // left and right and 125 at the top and bottom.
  const QRect middle =
      frame.adjusted(frame.width() / 3, frame.height() / 3, -frame.width() / 3, -frame.height() / 3);
  EXPECT_TRUE(middle.contains(box->screen()->availableGeometry().center()));
  auto* pages = Child<QTabWidget>("PageControl1");
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0).toStdString(), "About me...");
  EXPECT_EQ(pages->tabText(1).toStdString(), "System");
  EXPECT_EQ(pages->tabText(2).toStdString(), "Credits");
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(pages->widget(0)->objectName().toStdString(), "TabSheet1");
  // Finding the button by name would succeed on any page, so its place on the first one is checked
  // separately.
  EXPECT_TRUE(pages->widget(0)->isAncestorOf(Child<QPushButton>("BitBtn1")));
}

TEST_F(AboutBoxTest, AboutPageLabels) {
  // The fixture replaces the credit links but leaves the other settings alone, so the defaults are
  // the expected texts here.
  const TAboutSettings defaults = DefaultAboutSettings();
  const struct {
    const char* label;
    QString text;
  } kCases[] = {
      {"Label9", "Tarn Kestrel "},
      {"Label1", "Editor "},
      {"Label4", "Version: "},
      {"Label11", "1.2.3.4"},
      {"Label5", "Copyright (C) Tarn"},
      {"Label3", defaults.credit_line_1},
      {"Label10", defaults.credit_line_2},
      {"LightupLabel2", defaults.web_address_1},
      {"LightupLabel3", defaults.web_address_2},
      {"LightupLabel1", defaults.mail_address},
  };
  for (const auto& c : kCases) EXPECT_EQ(Text(c.label).toStdString(), c.text.toStdString()) << c.label;

  for (const char* title : {"Label9", "Label1"}) {
    EXPECT_TRUE(Child(title)->font().bold()) << title;
    EXPECT_TRUE(Child(title)->font().italic()) << title;
    EXPECT_GT(Child(title)->font().pointSize(), box->font().pointSize()) << title;
  }
  EXPECT_EQ(Child("Label9")->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(Child("Label1")->palette().color(QPalette::WindowText), QColor(Qt::red));
  // The two halves of the title have to adjoin without gap or overlap, which holds only if the
  // first was measured again in its title font.
  EXPECT_EQ(Child("Label1")->x(), Child("Label9")->geometry().right() + 1);
  EXPECT_TRUE(Child("Label4")->font().bold());
  for (const char* picture : {"Image1", "ProgramIcon", "Image2", "Image3"}) {
    EXPECT_FALSE(Child(picture)->pixmap().isNull()) << picture;
  }
}

TEST_F(AboutBoxTest, NoVersionInformationLeavesVersionAndCopyrightEmpty) {
  // The new box is complete before the assignment destroys the one the fixture made.
  box = MakeBox([](TAboutServices& services) { services.version_info = std::nullopt; });
  EXPECT_EQ(Text("Label11").toStdString(), "");
  EXPECT_EQ(Text("Label5").toStdString(), "");
}

TEST_F(AboutBoxTest, SystemPageFromTheSystemData) {
  const struct {
    const char* label;
    const char* caption;
    const char* value;
  } kRows[] = {
      {"txtPlatform", "Platform:", "Windows NT"},
      {"txtMajor", "Major version:", "4"},
      {"txtMinor", "Minor version:", "0"},
      {"PhysMem", "Physical Memory Available :", "131,072 KB"},
      {"FreeRes", "System Resources in use:", "37 %"},
      {"txtArch", "Processor Architecture:", "Intel"},
      {"txtType", "Processor Type:", "Intel Pentium"},
      {"txtNum", "Number of processors:", "2"},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(Text(row.label).toStdString(), row.value) << row.label;
    const QByteArray caption = QByteArray("Caption_") + row.label;
    EXPECT_EQ(Text(caption.constData()).toStdString(), row.caption) << row.label;
  }
  EXPECT_EQ(Text("Label2").toStdString(), "System Data  ");
}

TEST_F(AboutBoxTest, UnknownCodesLeaveZero) {
  TSystemFacts facts;
  facts.processor_type = 8664;
  facts.architecture_code = 9;
  facts.platform_code = 3;
  // Assigning to the member keeps its address, which MakeBox hands out again. A new box is needed
  // because the system data is read once, in the constructor.
  system_data = TFixedSystemData(facts);
  box = MakeBox();
  for (const char* label : {"txtPlatform", "txtArch", "txtType"})
    EXPECT_EQ(Text(label).toStdString(), "0") << label;
}

// Uses the real system reader and the compiled version information, so it checks that values are
// present and not what they are.
TEST_F(AboutBoxTest, EveryRowFilledOnThisMachine) {
  TLinuxSystemData linux_data;
  box = MakeBox([&](TAboutServices& services) {
    services.system_data = &linux_data;
    services.version_info = CompiledVersionInfo();
  });
  for (const char* label : kSystemValues) {
    // "0" is what a row shows for an unknown code, so it counts as not filled.
    EXPECT_NE(Text(label).toStdString(), "0") << label;
    EXPECT_FALSE(Text(label).isEmpty()) << label;
  }
  // The memory row carries its unit, so a zero reading would pass the comparison with "0" in the
  // loop.
  EXPECT_NE(Text("PhysMem").toStdString(), "0 KB");
  EXPECT_FALSE(Text("Label11").isEmpty());
  EXPECT_FALSE(Text("Label5").isEmpty());
  testing::SaveScreenshot(*box, "about_page1_this_build");
  ChoosePage(1);
  testing::SaveScreenshot(*box, "about_system_this_machine");
}

TEST_F(AboutBoxTest, PicturesAlternateWithTimer1) {
  auto* timer = Child<QTimer>("Timer1");
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 2500);
  // Both show until the first tick.
  EXPECT_TRUE(Shown("Image2"));
  EXPECT_TRUE(Shown("Image3"));
  const struct {
    bool image2;
    bool image3;
  } kAfterTick[] = {{true, false}, {false, true}, {true, false}, {false, true}};
  // Follows the handler's choice: the first tick finds Image3 showing and hides it, the second
  // shows it and hides Image2, and so on in turn.
  for (size_t tick = 0; tick < std::size(kAfterTick); ++tick) {
    box->Timer1Timer();
    EXPECT_EQ(Shown("Image2"), kAfterTick[tick].image2) << "tick " << tick + 1;
    EXPECT_EQ(Shown("Image3"), kAfterTick[tick].image3) << "tick " << tick + 1;
  }
  // Other pages leave the timer running; the first page shows Image2 again.
  ChoosePage(1);
  ChoosePage(2);
  EXPECT_TRUE(timer->isActive());
  // The fourth tick left Image2 hidden, so finding it shown now is the work of the page change.
  ChoosePage(0);
  EXPECT_TRUE(Shown("Image2"));
  EXPECT_TRUE(timer->isActive());
}

TEST_F(AboutBoxTest, CreditsScrollOnceThenShowPicturesAndLinks) {
  for (const char* part : kOverlay) EXPECT_EQ(Shown(part), std::string(part) == "Image5") << part;
  testing::SaveScreenshot(*box, "about_page1");
  ChoosePage(2);
  for (const char* part : kOverlay) EXPECT_FALSE(Shown(part)) << part;
  TMarquee* marquee = Marquee();
  ASSERT_TRUE(marquee->IsRunning());
  EXPECT_EQ(marquee->Lines(), DefaultAboutSettings().credits);
  const int lines = static_cast<int>(marquee->Lines().size());
  for (int tick = 1; tick <= 40; ++tick) {
    marquee->Tick();
    ASSERT_EQ(marquee->Offset(), 3 * tick);
  }
  testing::SaveScreenshot(*box, "about_credits_scrolling");

  // Choosing Credits again while it scrolls neither restarts nor speeds it up.
  ChoosePage(0);
  ChoosePage(2);
  EXPECT_EQ(marquee->Offset(), 120);
  marquee->Tick();
  EXPECT_EQ(marquee->Offset(), 123);

  for (int guard = 0; marquee->IsRunning() && guard < 10000; ++guard) {
    for (const char* part : kOverlay) ASSERT_FALSE(Shown(part)) << part;
    marquee->Tick();
  }
  EXPECT_FALSE(marquee->IsRunning());
  EXPECT_GT(marquee->Offset(), marquee->height() + lines * marquee->LineHeight() - 3);
  for (const char* part : kOverlay) EXPECT_TRUE(Shown(part)) << part;
  testing::SaveScreenshot(*box, "about_credits_done");

  // Chosen again after the end, the list runs once more.
  ChoosePage(1);
  ChoosePage(2);
  EXPECT_TRUE(marquee->IsRunning());
  EXPECT_EQ(marquee->Offset(), 0);
  for (const char* part : kOverlay) EXPECT_FALSE(Shown(part)) << part;
}

TEST_F(AboutBoxTest, EmptyCreditsListShowsPicturesAndLinksAtOnce) {
  // With no lines the marquee does not keep running after Start, so the page handler itself has to
  // bring up the overlay.
  box = MakeBox([](TAboutServices& services) { services.settings.credits.clear(); });
  ChoosePage(2);
  EXPECT_FALSE(Marquee()->IsRunning());
  for (const char* part : kOverlay) EXPECT_TRUE(Shown(part)) << part;
}

TEST_F(AboutBoxTest, LinksLightUpUnderThePointer) {
  for (const char* name : {"LightupLabel1", "LightupLabel2", "LightupLabel3", "LightupLabel4"}) {
    auto* link = Child<TLightupLabel>(name);
    EXPECT_TRUE(link->font().underline()) << name;
    EXPECT_EQ(link->TextColour(), QColor(Qt::blue)) << name;
    // Enter and leave events are sent by hand, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->TextColour(), QColor(0, 255, 255)) << name;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->TextColour(), QColor(Qt::blue)) << name;
  }
  // Choosing Credits again hides its links, perhaps under the pointer.
  ChoosePage(2);
  for (int guard = 0; Marquee()->IsRunning() && guard < 10000; ++guard) Marquee()->Tick();
  auto* link = Child<TLightupLabel>("LightupLabel5");
  ASSERT_TRUE(link->isVisible());
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  // Lights the link and then hides it by way of the page changes, without the test sending a leave
  // event. The link still has to be blue when it comes back.
  QApplication::sendEvent(link, &enter);
  ChoosePage(1);
  ChoosePage(2);
  for (int guard = 0; Marquee()->IsRunning() && guard < 10000; ++guard) Marquee()->Tick();
  ASSERT_TRUE(link->isVisible());
  EXPECT_EQ(link->TextColour(), QColor(Qt::blue));
}

TEST_F(AboutBoxTest, WebLinksOpenTheirCaptions) {
  ChoosePage(2);
  for (int guard = 0; Marquee()->IsRunning() && guard < 10000; ++guard) Marquee()->Tick();
  const struct {
    const char* link;
    const char* address;
  } kCases[] = {
      {"LightupLabel4", "https://one.example"},
      {"LightupLabel5", "http://www.two.example"},
      {"LightupLabel6", "https://three.example"},
  };
  for (const auto& c : kCases) {
    Click(c.link);
    ASSERT_FALSE(launcher.opened.isEmpty()) << c.link;
    EXPECT_EQ(launcher.opened.takeLast().toString().toStdString(), c.address) << c.link;
  }
  ChoosePage(0);
  for (const char* link : {"LightupLabel2", "LightupLabel3"}) {
    Click(link);
    ASSERT_FALSE(launcher.opened.isEmpty()) << link;
    EXPECT_EQ(launcher.opened.takeLast(), QUrl(Text(link))) << link;
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AboutBoxTest, MailLinkStartsAMessage) {
  Click("LightupLabel1");
  ASSERT_EQ(launcher.opened.size(), 1);
  const TAboutSettings defaults = DefaultAboutSettings();
  EXPECT_EQ(launcher.opened.front(),
            QUrl("mailto:" + defaults.mail_address + "?subject=Tarn%20Kestrel%20Editor"));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AboutBoxTest, FailedLaunchSaysImpossibleToConnect) {
  TRecordingLauncher refusing(false);
  box = MakeBox([&](TAboutServices& services) { services.launcher = &refusing; });
  ChoosePage(2);
  for (int guard = 0; Marquee()->IsRunning() && guard < 10000; ++guard) Marquee()->Tick();
  const char* kLinks[] = {"LightupLabel4", "LightupLabel5", "LightupLabel6"};
  for (const char* link : kLinks) Click(link);
  ChoosePage(0);
  for (const char* link : {"LightupLabel2", "LightupLabel3", "LightupLabel1"}) Click(link);
  ASSERT_EQ(refusing.opened.size(), 6);
  ASSERT_EQ(dialogs.messages.size(), 6u);
  for (const TShownMessage& message : dialogs.messages) {
    EXPECT_EQ(message.icon, QMessageBox::Critical);
    EXPECT_EQ(message.caption.toStdString(), "Error");
    EXPECT_EQ(message.text.toStdString(), "Impossible to Connect...");
  }
  EXPECT_TRUE(box->isVisible());  // the box stays open after the message
}

TEST_F(AboutBoxTest, EmptyAddressIsReportedWithoutLaunching) {
  box = MakeBox([](TAboutServices& services) {
    services.settings.web_address_1 = "";
    services.settings.mail_address = " ";
  });
  // An empty caption leaves no text to click; the link itself still answers.
  Child<TLightupLabel>("LightupLabel2")->setMinimumSize(20, 20);
  Child<TLightupLabel>("LightupLabel1")->setMinimumSize(20, 20);
  Click("LightupLabel2");
  Click("LightupLabel1");
  EXPECT_TRUE(launcher.opened.isEmpty());
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages.back().text.toStdString(), "Impossible to Connect...");
}

TEST_F(AboutBoxTest, OkClosesWithTheResultOk) {
  QTest::mouseClick(Child<QPushButton>("BitBtn1"), Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
  // A hidden box alone could also mean a cancelled one, so the result is checked as well.
  EXPECT_EQ(box->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace kestrel::about
