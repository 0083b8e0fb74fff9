// The more-records picture of the real main window with the real additional-records
// window, over the data set built next to the program.
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "data/data_files.h"
#include "support/data_fixture.h"
#include "ui/main/start_program.h"
#include "when_filled.h"

namespace pelmora::ui {
namespace {

// A snapshot of what the main window shows at one moment. The defaulted comparison covers all five
// texts, so one == tells whether a step changed any of them.
struct Shown {
  QString city, state, zip, area, county;
  friend bool operator==(const Shown&, const Shown&) = default;
};

}  // namespace

class MoreRecordsFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void zipLookupThenSecondLine();
  void citySearchThenCancel();

 private:
  // The name must belong to a child of type T; findChild returns null otherwise, and the callers
  // use the result unchecked.
  template <typename T = QWidget>
  T* control(const char* name) const {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  void type(const char* box, const char* text);
  Shown shown() const;
  void clickMoreRecords();

  testing::TempDir dir_;
  std::unique_ptr<MainWindow> window_;
};

// QSKIP in initTestCase skips every test of the class, so a build without the data set reports a
// skip and not a failure.
void MoreRecordsFlowTest::initTestCase() {
  const char* bin = std::getenv("PELMORA_BIN_DIR");
  if (bin == nullptr || !std::filesystem::exists(std::filesystem::path(bin) / "plmcity.dat")) {
    QSKIP("no data set next to the program");
  }
  // A copy, so that the settings file written on closing stays out of the build.
  for (DataFile file : kAllDataFiles) {
    const std::filesystem::path from = std::filesystem::path(bin) / FileName(file);
    // A data file missing from the build is passed over here; only plmcity.dat is required above.
    if (std::filesystem::exists(from)) {
      std::filesystem::copy_file(from, dir_.path() / FileName(file));
    }
  }
}

// Each test gets a new window over the same directory, so files written there by one test are
// still present in the next.
void MoreRecordsFlowTest::init() {
  window_ = StartProgram(dir_.path());
  QVERIFY(window_ != nullptr);
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void MoreRecordsFlowTest::cleanup() { window_.reset(); }

// Clearing first matters because keyClicks inserts at the cursor and would otherwise add to the
// text of an earlier lookup.
void MoreRecordsFlowTest::type(const char* box, const char* text) {
  auto* edit = control<QLineEdit>(box);
  edit->setFocus();
  edit->clear();
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

Shown MoreRecordsFlowTest::shown() const {
  return {control<QLineEdit>("Text1")->text(), control<QLineEdit>("Text2")->text(),
          control<QLineEdit>("Text3")->text(), control<QLabel>("Label5")->text(),
          control<QLabel>("Label7")->text()};
}

// The window this opens is modal and holds up the click until it closes. Call WhenFilled first, or
// nothing is there to drive the window.
void MoreRecordsFlowTest::clickMoreRecords() {
  QWidget* more = control("Image2");
  QVERIFY(more->isVisible());
  QTest::mouseClick(more, Qt::LeftButton, {}, QPoint(17, 17));
}

void MoreRecordsFlowTest::zipLookupThenSecondLine() {
  type("Text3", "62701");
  QTest::keyClick(control("Text3"), Qt::Key_Return);
  QCOMPARE(control<QLineEdit>("Text3")->text(), QStringLiteral("62701"));

  QStringList lines;
  WhenFilled([&lines](QDialog*, QListWidget* list) {
    for (int row = 0; row < list->count(); ++row) lines << list->item(row)->text();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
  });
  clickMoreRecords();

  // Guards the indexing below: lines stays empty if the list never filled and WhenFilled rejected
  // the window.
  QVERIFY(lines.size() > 1);
  QCOMPARE(lines[0].left(30), QStringLiteral("SPRINGFIELD           IL 62701"));
  QCOMPARE(lines[1].left(24), QStringLiteral("SPRINGFIELD           IL"));
  const Shown now = shown();
  // A line holds the city in columns 0 to 21, the state in 22 and 23, a blank, then the zip in 25
  // to 29. The city is compared with its padding.
  QCOMPARE(now.city, lines[1].left(22));
  QCOMPARE(now.state, QStringLiteral("IL"));
  QCOMPARE(now.zip, lines[1].mid(25, 5));
  QCOMPARE(now.area, QStringLiteral("(217)"));
  QVERIFY2(now.county.startsWith(QLatin1String("SANGAMON")), qPrintable(now.county));

  QVERIFY(!control("Image2")->isVisible());
  QVERIFY(control("Image4")->isVisible());
  auto* zip = control<QLineEdit>("Text3");
  // Retried, because focus may come back to the box only after the modal window has closed.
  QTRY_COMPARE(QApplication::focusWidget(), zip);
  QCOMPARE(zip->selectionStart(), 0);
  QCOMPARE(zip->selectedText(), now.zip);
}

void MoreRecordsFlowTest::citySearchThenCancel() {
  type("Text1", "SPRINGF");
  type("Text2", "IL");
  QTest::keyClick(control("Text2"), Qt::Key_Return);
  QVERIFY(control("Image2")->isVisible());
  const Shown before = shown();
  QVERIFY2(before.city.startsWith(QLatin1String("SPRINGFIELD")), qPrintable(before.city));

  // Moves to the second line before leaving by the button, so the test would notice if a mere move
  // in the list changed the main window.
  WhenFilled([](QDialog* dialog, QListWidget* list) {
    QTest::keyClick(list, Qt::Key_Down);
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
  });
  clickMoreRecords();

  QVERIFY(shown() == before);
  // The picture goes away after a cancel too, just as after a choice.
  QVERIFY(!control("Image2")->isVisible());
  QVERIFY(control("Image4")->isVisible());
  auto* city = control<QLineEdit>("Text1");
  QTRY_COMPARE(QApplication::focusWidget(), city);
  QCOMPARE(city->selectionStart(), 0);
  QCOMPARE(city->selectedText(), city->text().trimmed());

  // The picture returns with the next successful search.
  type("Text3", "62702");
  QTest::keyClick(control("Text3"), Qt::Key_Return);
  QVERIFY(control("Image2")->isVisible());
}

}  // namespace pelmora::ui

QTEST_MAIN(pelmora::ui::MoreRecordsFlowTest)
#include "more_records_flow_test.moc"
