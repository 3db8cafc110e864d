/*
 * Takes the splash window through its whole life: shown and painted, then closed by a call, a
 * click or another window becoming active. The window frees itself on closing, so the tests hold
 * it in a QPointer, which turns null once the object is gone, and deliver the deferred delete
 * themselves before looking.
 */
#include "app/chrome/splash.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "testing/screenshot.h"

namespace kestrel::app::chrome {
namespace {

// A deferred delete is only a posted event; sending it here lets a test see the result without
// running the main event loop.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(SplashTest, ShowsItsTextsAtItsSizeWithTheWaitingPointer) {
  QPointer<TSplash> splash = new TSplash();
  splash->ShowAndPaint();
  EXPECT_EQ(splash->size(), QSize(376, 486));
  EXPECT_TRUE(splash->Playing());
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  QStringList texts;
  for (QLabel* label : splash->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) texts.append(label->text());
  }
  // The list is compared whole, so the order of the labels and the two trailing spaces of "Editor
  // " count too. Labels without text were left out above.
  EXPECT_EQ(texts, QStringList({"Tarn Kestrel", "Editor  ", "Version 0.5.2 beta", "2000-03-21"}));
  kestrel::testing::SaveScreenshot(*splash, "splash");
  splash->close();
  RunDeferredDeletes();
  EXPECT_TRUE(splash.isNull());
}

TEST(SplashTest, ClosesOnAClickOrWhenAnotherWindowTakesOverAndSetsThePointerBack) {
  struct TCase {
    const char* how;
    std::function<void(TSplash&, QWidget&)> act;
  };
  const TCase cases[] = {
      {"click", [](TSplash& splash, QWidget&) { QTest::mouseClick(&splash, Qt::LeftButton); }},
      {"another window active",
       [](TSplash&, QWidget& other) {
         other.show();
         other.activateWindow();
         QApplication::setActiveWindow(&other);
         QTest::qWait(20);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.how);
    QWidget other;
    QPointer<TSplash> splash = new TSplash();
    splash->ShowAndPaint();
    c.act(*splash, other);
    RunDeferredDeletes();
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

}  // namespace
}  // namespace kestrel::app::chrome
