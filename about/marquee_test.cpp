/*
 * Drives the scrolling panel by calling Tick directly, so the tests need no event loop and no
 * waiting; the timer's active state still decides whether a tick counts. Each test starts the
 * panel, usually after setting lines, and then reads the offset, the off-screen picture or the
 * count of Done signals. The expected heights come from the fixture's panel height of 100 and the
 * measured line height of the font.
 */
#include "about/marquee.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTimer>

namespace kestrel::about {
namespace {

class MarqueeTest : public ::testing::Test {
 protected:
  MarqueeTest() { marquee.setGeometry(0, 0, 200, 100); }

  // Ticks until the panel stops; returns the offsets seen while it ran.
  std::vector<int> RunToEnd() {
    std::vector<int> offsets;
    // The guard ends the loop if the panel never stops. The tick that stops the panel leaves the
    // offset alone, so it adds no entry.
    for (int guard = 0; marquee.IsRunning() && guard < 10000; ++guard) {
      marquee.Tick();
      if (marquee.IsRunning()) offsets.push_back(marquee.Offset());
    }
    return offsets;
  }

  TMarquee marquee;
};

TEST_F(MarqueeTest, ScrollsThreePixelsPerTickUntilTheLastLineHasLeft) {
  marquee.SetLines({"one", "", "three", "four"});
  QSignalSpy done(&marquee, &TMarquee::Done);
  marquee.Start();
  ASSERT_TRUE(marquee.IsRunning());
  EXPECT_EQ(marquee.Offset(), 0);
  const QFontMetrics metrics(marquee.font());
  const int line_height = metrics.ascent() + metrics.descent();
  EXPECT_EQ(marquee.LineHeight(), line_height);
  // One panel height lies above the text and one below, and the empty line takes up a full line:
  // at a line height of 15 the picture is 4 x 15 + 200 = 260 pixels tall. QPixmap sizes count
  // device pixels, so this presumes a pixel ratio of 1.
  EXPECT_EQ(marquee.Picture().height(), 4 * line_height + 2 * 100);
  EXPECT_EQ(marquee.Picture().width(), marquee.contentsRect().width());

  const std::vector<int> offsets = RunToEnd();
  ASSERT_GE(offsets.size(), 3u);
  for (size_t i = 0; i < offsets.size(); ++i) ASSERT_EQ(offsets[i], 3 * static_cast<int>(i + 1));
  // The last step is the first that passes panel height + text height - 3.
  const int end = 100 + 4 * line_height - 3;
  // Tick advances while the offset is at most this bound, so the last offset exceeds it by 1 to 3.
  // At a line height of 15 the bound is 157: offset 156 still moves to 159, and the next tick
  // stops.
  EXPECT_GT(offsets.back(), end);
  EXPECT_LE(offsets.back() - 3, end);
  EXPECT_FALSE(marquee.IsRunning());
  EXPECT_EQ(done.count(), 1);
  EXPECT_TRUE(marquee.Picture().isNull());
  marquee.Tick();  // a stray tick after the end changes nothing
  EXPECT_EQ(done.count(), 1);
}

TEST_F(MarqueeTest, StartingWhileRunningNeitherRestartsNorSpeedsUp) {
  marquee.SetLines({"one", "two"});
  marquee.Start();
  for (int i = 0; i < 5; ++i) marquee.Tick();
  ASSERT_EQ(marquee.Offset(), 15);
  // A QPixmap copy shares its data and cache key, so an equal key later proves that the second
  // Start drew no new picture.
  const QPixmap before = marquee.Picture();
  marquee.Start();
  EXPECT_EQ(marquee.Offset(), 15);
  EXPECT_EQ(marquee.Picture().cacheKey(), before.cacheKey());
  marquee.Tick();
  EXPECT_EQ(marquee.Offset(), 18);
  const auto* timer = marquee.findChild<QTimer*>("MarqueeTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 50);
}

TEST_F(MarqueeTest, NothingToScrollDoesNotStart) {
  QSignalSpy done(&marquee, &TMarquee::Done);
  marquee.Start();
  EXPECT_FALSE(marquee.IsRunning());
  EXPECT_TRUE(marquee.Picture().isNull());
  EXPECT_EQ(done.count(), 0);
}

TEST_F(MarqueeTest, RunsAgainWhenStartedAfterTheEnd) {
  marquee.SetLines({"one"});
  marquee.Start();
  RunToEnd();
  marquee.Start();
  EXPECT_TRUE(marquee.IsRunning());
  EXPECT_EQ(marquee.Offset(), 0);
}

// The handler of Done finds the panel at rest, so it may start it again and
// keep the new picture.
TEST_F(MarqueeTest, DoneMayStartTheNextRun) {
  marquee.SetLines({"one"});
  QSignalSpy done(&marquee, &TMarquee::Done);
  // The connection is dropped after the first Done, so the panel restarts once and does not loop.
  QObject::connect(&marquee, &TMarquee::Done, &marquee, &TMarquee::Start, Qt::SingleShotConnection);
  marquee.Start();
  for (int guard = 0; done.count() == 0 && guard < 10000; ++guard) marquee.Tick();
  ASSERT_EQ(done.count(), 1);
  EXPECT_TRUE(marquee.IsRunning());
  EXPECT_FALSE(marquee.Picture().isNull());
  EXPECT_EQ(marquee.Offset(), 0);
  marquee.Tick();
  EXPECT_EQ(marquee.Offset(), 3);
}

// "&&" shows one ampersand; a single one underlines the next letter and is
// not drawn.
TEST_F(MarqueeTest, AmpersandsAreAccelerators) {
  const auto drawn = [this](const QString& line) {
    marquee.SetLines({line});
    marquee.Start();
    // The image is taken before the run ends because stopping clears the picture. Running to the
    // end matters too, as Start does nothing while the panel still scrolls.
    QImage image = marquee.Picture().toImage();
    for (int i = 0; marquee.IsRunning() && i < 10000; ++i) marquee.Tick();
    return image;
  };
  const auto plain = [this](const QString& line) {
    // Rebuilds the picture Start makes for a single line, but without the mnemonic flag, so
    // ampersands are drawn literally. Size, fill, font, pen and text rectangle must all match
    // Start's for the images to be equal.
    QPixmap expected(marquee.contentsRect().width(), marquee.LineHeight() + 2 * marquee.height());
    expected.fill(marquee.palette().color(marquee.backgroundRole()));
    QPainter painter(&expected);
    painter.setFont(marquee.font());
    painter.setPen(Qt::blue);
    painter.drawText(QRect(0, marquee.height(), expected.width(), marquee.LineHeight()),
                     Qt::AlignHCenter | Qt::AlignTop, line);
    painter.end();
    return expected.toImage();
  };
  EXPECT_EQ(drawn("Tarn && Friends"), plain("Tarn & Friends"));
  EXPECT_NE(drawn("Tarn & Friends"), plain("Tarn & Friends"));
}

}  // namespace
}  // namespace kestrel::about
