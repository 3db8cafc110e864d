#include "app/fMain.h"

#include <QtTest>

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowsUnderTheEditorsCaption() {
    kestrel::app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Tarn Kestrel Editor"));
  }
};

QTEST_MAIN(MainWindowTest)
#include "fMain_test.moc"
