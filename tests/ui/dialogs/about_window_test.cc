/*
 * Checks the texts the About window composes from given figures, whether they fit their labels,
 * which keys and clicks close it, and that one window serves repeated showings. The tests look up
 * labels and the OK button by object name. Most build their own AboutWindow from SystemFigures;
 * the last goes through AboutWindowOnce and ShowAbout, which share a single window. Key tests
 * activate the window first, since focus depends on it, and the modal showings are driven by
 * timers queued before the blocking call.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstdint>

#include "ui/dialogs/about_window.h"

namespace pelmora::ui {

class AboutWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void labelsShowTheComposedTexts();
  void textsFitTheirLabels_data();
  void textsFitTheirLabels();
  void keysOnOkClose_data();
  void keysOnOkClose();
  void onlyOkCloses();
  void laterShowingsShowTheSameWindowAndFigures();
};

namespace {

// A missing label yields a text that names it, so QCOMPARE reports it and no null pointer is
// followed.
QString Text(const QWidget& window, const char* name) {
  const auto* label = window.findChild<QLabel*>(name);
  return label != nullptr ? label->text() : QStringLiteral("<no %1>").arg(name);
}

bool OpenAndActivate(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

}  // namespace

void AboutWindowTest::labelsShowTheComposedTexts() {
  // 5120 / 1024 gives the 5 KB. The version word holds the major number in its low byte and the
  // minor in its high byte: 0x0A03 reads as 3 and 10, "3.10". The leading blanks are part of the
  // texts.
  const AboutWindow window({0x20, 5120, 63, 0x0A03});
  QCOMPARE(Text(window, "Label6"), QStringLiteral("Pelmora v3.2 for Windows"));
  QCOMPARE(Text(window, "Label1"), QStringLiteral(" 386 Enhanced Mode"));
  QCOMPARE(Text(window, "Label11"), QStringLiteral(" Windows Version:"));
  QCOMPARE(Text(window, "Label10"), QStringLiteral(" 3.10"));
  QCOMPARE(Text(window, "Label2"), QStringLiteral(" Free Memory:"));
  QCOMPARE(Text(window, "Label4"), QStringLiteral("5 KB Free"));
  QCOMPARE(Text(window, "Label3"), QStringLiteral(" System Resources"));
  QCOMPARE(Text(window, "Label5"), QStringLiteral(" 63% Free"));
  QCOMPARE(window.findChild<QPushButton*>("BTN_OK")->text(), QStringLiteral("OK"));
  // The data credits ride on the window's tooltip, outside the fixed layout.
  for (const char* source : {"GeoNames", "SimpleMaps", "libphonenumber"}) {
    QVERIFY2(window.toolTip().contains(QLatin1String(source)), source);
  }
}

void AboutWindowTest::textsFitTheirLabels_data() {
  QTest::addColumn<qint64>("free_bytes");
  QTest::addColumn<int>("version_word");
  // -1 keeps the figures gathered on the machine that runs the test.
  QTest::newRow("this machine") << qint64{-1} << -1;
  // The low byte 0xFF reads as 255 and the high byte 0x80, signed, as -128, which makes a long
  // version text.
  QTest::newRow("256 GiB free, version 255.-128")
      << (qint64{256} << 30) << static_cast<int>(static_cast<std::int16_t>(0x80FF));
  QTest::newRow("nothing free") << qint64{0} << 0x0A03;
}

void AboutWindowTest::textsFitTheirLabels() {
  QFETCH(qint64, free_bytes);
  QFETCH(int, version_word);
  SystemFigures figures = GatherSystemFigures();
  // 0 is a figure of its own, so "nothing free" replaces the machine's values too. 100 percent is
  // the widest share, with three digits.
  if (free_bytes >= 0) {
    figures.FreeBytes = free_bytes;
    figures.VersionWord = static_cast<std::int16_t>(version_word);
    figures.FreeResourcesPercent = 100;
  }
  AboutWindow window(figures);
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;  // the picture
    const QFontMetrics metrics(label->font());
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(),
             qPrintable(label->objectName() + " is cut: " + label->text()));
    QVERIFY2(metrics.height() <= label->height() + 2,
             qPrintable(label->objectName() + " is too low for its text"));
  }
  const auto* ok = window.findChild<QPushButton*>("BTN_OK");
  QVERIFY(ok->fontMetrics().horizontalAdvance(ok->text()) < ok->width());
}

// Keys that carry text close the window, Ctrl+A with its "\x01" included; those without text do
// not. Tab and Alt+X are the exceptions: they carry text and leave it open.
void AboutWindowTest::keysOnOkClose_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("closes");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Enter") << int{Qt::Key_Return} << "\r" << true << int{Qt::NoModifier};
  QTest::newRow("keypad Enter") << int{Qt::Key_Enter} << "\r" << true << int{Qt::NoModifier};
  QTest::newRow("space") << int{Qt::Key_Space} << " " << true << int{Qt::NoModifier};
  QTest::newRow("letter") << int{Qt::Key_Q} << "q" << true << int{Qt::NoModifier};
  QTest::newRow("digit") << int{Qt::Key_7} << "7" << true << int{Qt::NoModifier};
  QTest::newRow("Escape") << int{Qt::Key_Escape} << "\x1b" << true << int{Qt::NoModifier};
  QTest::newRow("Tab keeps it open") << int{Qt::Key_Tab} << "\t" << false << int{Qt::NoModifier};
  QTest::newRow("Shift alone") << int{Qt::Key_Shift} << "" << false << int{Qt::NoModifier};
  QTest::newRow("arrow") << int{Qt::Key_Left} << "" << false << int{Qt::NoModifier};
  QTest::newRow("F1") << int{Qt::Key_F1} << "" << false << int{Qt::NoModifier};
  QTest::newRow("Alt+letter") << int{Qt::Key_X} << "x" << false << int{Qt::AltModifier};
  QTest::newRow("Ctrl+letter") << int{Qt::Key_A} << "\x01" << true << int{Qt::ControlModifier};
}

void AboutWindowTest::keysOnOkClose() {
  QFETCH(int, key);
  QFETCH(QString, text);
  QFETCH(bool, closes);
  QFETCH(int, modifiers);
  AboutWindow window({0x20, 5120, 63, 0x0A03});
  QVERIFY(OpenAndActivate(window));
  auto* ok = window.findChild<QPushButton*>("BTN_OK");
  QCOMPARE(QApplication::focusWidget(), ok);
  const auto chord = Qt::KeyboardModifiers(modifiers);
  // Built by hand to give the button the exact text of the row. sendEvent delivers at once, so
  // visibility can be compared right after. The release goes out even when the press has closed
  // the window, which hides it but leaves the button alive.
  QKeyEvent press(QEvent::KeyPress, key, chord, text);
  QApplication::sendEvent(ok, &press);
  QKeyEvent release(QEvent::KeyRelease, key, chord, text);
  QApplication::sendEvent(ok, &release);
  QCOMPARE(window.isVisible(), !closes);
  // Tab and Left would normally move the focus; here OK has to keep it.
  if (!closes) QCOMPARE(QApplication::focusWidget(), ok);
}

void AboutWindowTest::onlyOkCloses() {
  AboutWindow window({0x20, 5120, 63, 0x0A03});
  QVERIFY(OpenAndActivate(window));
  QVERIFY(!window.close());  // no control menu
  QVERIFY(window.isVisible());
  QTest::mouseClick(window.findChild<QPushButton*>("BTN_OK"), Qt::LeftButton);
  QVERIFY(!window.isVisible());
}

void AboutWindowTest::laterShowingsShowTheSameWindowAndFigures() {
  QWidget parent;
  parent.show();
  AboutWindow* first = AboutWindowOnce(&parent);
  QVERIFY(first != nullptr);
  const QScreen* screen = first->screen();
  QStringList shown;
  for (const char* name : {"Label1", "Label4", "Label5", "Label10"}) shown << Text(*first, name);

  // A showing, closed with OK; then the window is moved and shown again.
  for (int showing = 0; showing < 2; ++showing) {
    QPoint centre_when_shown;
    // ShowAbout blocks, so this has to be queued first; it runs in the event loop of that call,
    // notes the centre and presses space on OK. The captured local outlives the call.
    QTimer::singleShot(0, &parent, [&centre_when_shown] {
      if (auto* window = qobject_cast<AboutWindow*>(QApplication::activeModalWidget())) {
        centre_when_shown = window->frameGeometry().center();
        QTest::keyClick(window->findChild<QPushButton*>("BTN_OK"), Qt::Key_Space);
      }
    });
    // If OK does not close the window, hiding it after ten seconds ends the modal loop, and the
    // run does not hang. With `parent` as context, a timer still pending is dropped when `parent`
    // is destroyed.
    QTimer::singleShot(10000, &parent, [] {
      if (QWidget* window = QApplication::activeModalWidget()) window->hide();
    });
    ShowAbout(&parent);
    QVERIFY(!first->isVisible());
    // Checked for the first showing; one pixel is allowed for rounding the centre.
    if (showing == 0) {
      // The outer window, frame included, is centred on the screen.
      QVERIFY(qAbs(centre_when_shown.x() - screen->geometry().center().x()) <= 1);
      QVERIFY(qAbs(centre_when_shown.y() - screen->geometry().center().y()) <= 1);
    }
    if (showing == 0) first->move(first->pos() + QPoint(40, 30));
  }
  // Read after both showings: asking for the window again must return the same one, where it
  // stood, with the texts it had at first.
  const QPoint moved = first->pos();
  QCOMPARE(AboutWindowOnce(&parent), first);
  QCOMPARE(first->pos(), moved);
  QStringList again;
  for (const char* name : {"Label1", "Label4", "Label5", "Label10"}) again << Text(*first, name);
  QCOMPARE(again, shown);
}

}  // namespace pelmora::ui

QTEST_MAIN(pelmora::ui::AboutWindowTest)
#include "about_window_test.moc"
