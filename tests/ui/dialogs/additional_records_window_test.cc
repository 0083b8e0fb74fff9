/*
 * Drives the additional-records window over a small data set written to a temporary directory. A
 * city or ZIP search yields record positions, the window turns them into 45-character lines when
 * its timer fires, and a choice reads the selected line back into city, state, ZIP, area code and
 * county. initTestCase opens the data once for the tests that follow. OpenFilled returns after the
 * list is filled; tests about the time before that build the window themselves.
 * ShowAdditionalRecords blocks, so the last two tests queue their input with WhenFilled
 * beforehand.
 */
#include <QApplication>
#include <QDeadlineTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/zip_lookup.h"
#include "support/data_fixture.h"
#include "when_filled.h"
#include "ui/dialogs/additional_records_window.h"

namespace pelmora::ui {
namespace {

using testing::FixturePlace;

// 31 filler places carry the area codes 201-231, so that "232" becomes area-code entry
// 32: a number whose character in the line's tail is a blank.
std::vector<FixturePlace> Places() {
  std::vector<FixturePlace> places;
  for (int i = 1; i <= 31; ++i) {
    places.push_back({"FILLER", "AK", 99500 + i, std::to_string(200 + i), "ANCHORAGE"});
  }
  // The Illinois lists below come in this order, by name and then ZIP; ZION stays last although
  // its ZIP is the lowest. 217 and 224 repeat filler codes, so 232 is the one new code and stays
  // number 32.
  places.push_back({"PEORIA", "IL", 61601, "232", "PEORIA"});
  places.push_back({"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"});
  places.push_back({"SPRINGFIELD", "IL", 62702, "217", "SANGAMON"});
  places.push_back({"SPRINGFIELD", "IL", 62703, "217", "SANGAMON"});
  places.push_back({"ZION", "IL", 60099, "224", "LAKE"});
  return places;
}

// Pads on the right and leaves longer text whole. The window hands back the city with 22
// characters and the county with 20, blanks included.
QString Padded(const char* text, int width) {
  return QString::fromLatin1(text).leftJustified(width, QLatin1Char(' '));
}

}  // namespace

class AdditionalRecordsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void listFillsOnceAfterTheTimer();
  void listShowsOnlyTheFirstThirtyColumns();
  void lastRecordGivesOneLine();
  void choiceTakesTheLine_data();
  void choiceTakesTheLine();
  void choiceBeforeTheListIsFilledDoesNothing();
  void cancelIsTheOnlyOtherWayOut();
  void tabOrder();
  void showAdditionalRecordsReturnsTheChoice();
  void showAdditionalRecordsReturnsNothingOnCancel();

 private:
  std::unique_ptr<AdditionalRecordsWindow> OpenFilled(std::vector<std::int64_t> positions);
  std::vector<std::int64_t> PositionsOfCity(const char* city, const char* state);

  // Members are destroyed in reverse order, so files_ goes before the directory it reads.
  testing::TempDir dir_;
  std::unique_ptr<DataFiles> files_;
  StateAbbreviationTable states_;
};

void AdditionalRecordsWindowTest::initTestCase() {
  // The order matters: the set must be on disk before DataFiles opens it, and the state table is
  // loaded from those files.
  testing::WriteDataSet(dir_.path(), Places());
  files_ = std::make_unique<DataFiles>(dir_.path());
  states_ = LoadStateAbbreviations(*files_);
}

std::vector<std::int64_t> AdditionalRecordsWindowTest::PositionsOfCity(const char* city,
                                                                       const char* state) {
  // The positions start at the match and run on through the places behind it: PEORIA, IL gives
  // five, ending with ZION. No match gives an empty vector.
  const CityMatch outcome = ValidateStateAndSearch(*files_, city, state);
  if (outcome.status != LookupStatus::kFound) return {};
  return outcome.record_positions;
}

std::unique_ptr<AdditionalRecordsWindow> AdditionalRecordsWindowTest::OpenFilled(
    std::vector<std::int64_t> positions) {
  // Counted before the move below, which takes the positions out of the vector.
  const auto expected = static_cast<int>(positions.size());
  auto window =
      std::make_unique<AdditionalRecordsWindow>(nullptr, *files_, states_, std::move(positions));
  window->show();
  window->activateWindow();
  auto* list = window->findChild<QListWidget*>("List1");
  // QVERIFY cannot be used here, as it returns without a value; a null result tells the caller,
  // which checks it with its own QVERIFY.
  if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
  if (!QTest::qWaitFor([&] { return list->count() == expected; }, 5000)) return nullptr;
  return window;
}

void AdditionalRecordsWindowTest::listFillsOnceAfterTheTimer() {
  const ZipLookupResult zip = LookupZip(*files_, states_, "62701");
  QCOMPARE(zip.status, LookupStatus::kFound);
  const std::vector<std::int64_t> positions = zip.record_positions;
  QVERIFY(positions.size() >= 3);

  AdditionalRecordsWindow window(nullptr, *files_, states_, positions);
  auto* list = window.findChild<QListWidget*>("List1");
  auto* timer = window.findChild<QTimer*>("Timer1");
  QVERIFY(list != nullptr && timer != nullptr);
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  // Runs what is pending, and the list must still be empty: showing the window does not fill it by
  // itself.
  QCoreApplication::processEvents();
  // Shown with an empty list; the fill waits for the one-shot timer.
  QCOMPARE(list->count(), 0);
  QVERIFY(timer->isActive());
  QVERIFY(timer->isSingleShot());
  QCOMPARE(timer->interval(), 500);
  QVERIFY(list->hasFocus());

  QTRY_COMPARE_WITH_TIMEOUT(list->count(), static_cast<int>(positions.size()), 5000);
  QCOMPARE(list->item(0)->text().left(30), QStringLiteral("SPRINGFIELD           IL 62701"));
  QCOMPARE(list->item(1)->text().left(30), QStringLiteral("SPRINGFIELD           IL 62702"));
  QCOMPARE(list->item(2)->text().left(30), QStringLiteral("SPRINGFIELD           IL 62703"));
  // The items hold the whole line, with the record numbers in the tail that a choice reads; the
  // width of the list is what hides them.
  for (int row = 0; row < list->count(); ++row) QCOMPARE(list->item(row)->text().size(), 45);
  QCOMPARE(list->currentRow(), 0);
  QVERIFY(list->item(0)->isSelected());
  QVERIFY(list->isVisible());
  QVERIFY(list->hasFocus());
  QVERIFY(!timer->isActive());

  // Showing the same window again does not build the list a second time.
  window.hide();
  window.show();
  QCoreApplication::processEvents();
  QVERIFY(!timer->isActive());
  // A direct second call must not append the lines again.
  window.FillList();
  QCOMPARE(list->count(), static_cast<int>(positions.size()));
}

void AdditionalRecordsWindowTest::listShowsOnlyTheFirstThirtyColumns() {
  const auto window = OpenFilled(PositionsOfCity("FILLER", "AK"));
  QVERIFY(window != nullptr);
  auto* list = window->findChild<QListWidget*>("List1");
  // QFontInfo tells which font was really found, not which was asked for. Fixed pitch is needed
  // for a width to stand for a number of columns.
  const QFontInfo face(list->font());
  QVERIFY(face.fixedPitch());
  QVERIFY(face.bold());

  // Walking through the lines never scrolls the tail into view.
  QTest::keyClick(list, Qt::Key_End);
  QTest::keyClick(list, Qt::Key_Right);
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_PageDown);
  QVERIFY(!list->horizontalScrollBar()->isVisible());
  QCOMPARE(list->horizontalScrollBar()->value(), 0);

  const QFontMetrics metrics(list->font());
  const QString line = list->currentItem()->text();
  // An item may start with an inset, which shifts its columns to the right.
  const int left = list->visualItemRect(list->currentItem()).left();
  const int visible = list->viewport()->width();
  QVERIFY2(left + metrics.horizontalAdvance(line.left(30)) <= visible,
           "columns 1-30 must be visible");
  // The edge may fall anywhere from the end of column 30 to the end of column 40, since columns
  // 31-40 are blank.
  QVERIFY2(left + metrics.horizontalAdvance(line.left(40)) >= visible,
           "the record numbers from column 41 must lie beyond the list's edge");
}

void AdditionalRecordsWindowTest::lastRecordGivesOneLine() {
  const std::vector<std::int64_t> positions = PositionsOfCity("ZION", "IL");
  // ZION is the last place of the set, so nothing follows the match and the list stays at one
  // line.
  QCOMPARE(positions.size(), std::size_t{1});
  const auto window = OpenFilled(positions);
  QVERIFY(window != nullptr);
  auto* list = window->findChild<QListWidget*>("List1");
  QCOMPARE(list->count(), 1);
  QCOMPARE(list->item(0)->text().left(30), QStringLiteral("ZION                  IL 60099"));
}

void AdditionalRecordsWindowTest::choiceTakesTheLine_data() {
  QTest::addColumn<QString>("how");
  // Counts from 0 in the list that a search for PEORIA gives: PEORIA, three times SPRINGFIELD,
  // ZION.
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("city");
  QTest::addColumn<QString>("zip");
  QTest::addColumn<QString>("area");
  QTest::addColumn<QString>("county");

  const QString peoria = Padded("PEORIA", 22);
  const QString springfield = Padded("SPRINGFIELD", 22);
  // Area-code entry 32 is "232": the blank in column 41 still names it.
  QTest::newRow("OK, first line, area-code number 32")
      << "ok" << 0 << peoria << "61601" << "(232)" << Padded("PEORIA", 20);
  QTest::newRow("OK, second line") << "ok" << 1 << springfield << "62701" << "(217)"
                                   << Padded("SANGAMON", 20);
  QTest::newRow("double click") << "double click" << 2 << springfield << "62702" << "(217)"
                                << Padded("SANGAMON", 20);
  QTest::newRow("Enter in the list") << "enter" << 3 << springfield << "62703" << "(217)"
                                     << Padded("SANGAMON", 20);
  QTest::newRow("Enter on the focused OK button")
      << "enter on ok" << 4 << Padded("ZION", 22) << "60099" << "(224)" << Padded("LAKE", 20);
}

void AdditionalRecordsWindowTest::choiceTakesTheLine() {
  QFETCH(QString, how);
  QFETCH(int, row);
  const auto window = OpenFilled(PositionsOfCity("PEORIA", "IL"));
  QVERIFY(window != nullptr);
  auto* list = window->findChild<QListWidget*>("List1");
  QCOMPARE(list->count(), 5);
  // Reach the row as a user would, from the first line.
  for (int i = 0; i < row; ++i) QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentRow(), row);

  auto* ok = window->findChild<QPushButton*>("Command2");
  if (how == "ok") {
    QTest::mouseClick(ok, Qt::LeftButton);
  } else if (how == "double click") {
    // Item views take mouse events on their viewport. A plain click comes first, as it does from a
    // real mouse.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  } else if (how == "enter") {
    QTest::keyClick(list, Qt::Key_Return);
  } else {
    // The remaining case, "enter on ok": the keypad's Key_Enter goes to the focused button, where
    // the list case sends Key_Return.
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Enter);
  }

  // Accepting hides the dialog; the unique_ptr keeps it alive, so result and choice can still be
  // read.
  QVERIFY(!window->isVisible());
  QCOMPARE(window->result(), int{QDialog::Accepted});
  const std::optional<AdditionalRecordChoice>& choice = window->choice();
  QVERIFY(choice.has_value());
  QTEST(choice->city, "city");
  QCOMPARE(choice->state, QStringLiteral("IL"));
  QTEST(choice->zip, "zip");
  // The line holds an area-code number, not the code: 32 has to be looked up again to give
  // "(232)".
  QTEST(choice->area_code_caption, "area");
  QTEST(choice->county, "county");
}

void AdditionalRecordsWindowTest::choiceBeforeTheListIsFilledDoesNothing() {
  AdditionalRecordsWindow window(nullptr, *files_, states_, PositionsOfCity("PEORIA", "IL"));
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  auto* list = window.findChild<QListWidget*>("List1");
  QCOMPARE(list->count(), 0);

  // These have to arrive before the 500 ms timer fires, while the list is empty. With no line to
  // take, the window stays open and holds no choice.
  QTest::keyClick(list, Qt::Key_Return);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
  QTest::mouseClick(window.findChild<QPushButton*>("Command2"), Qt::LeftButton);
  QVERIFY(window.isVisible());
  QVERIFY(!window.choice().has_value());

  // Once filled, the same window takes a choice as usual.
  QTRY_COMPARE_WITH_TIMEOUT(list->count(), 5, 5000);
  QTest::keyClick(list, Qt::Key_Return);
  QVERIFY(!window.isVisible());
  QVERIFY(window.choice().has_value());
}

void AdditionalRecordsWindowTest::cancelIsTheOnlyOtherWayOut() {
  const auto window = OpenFilled(PositionsOfCity("PEORIA", "IL"));
  QVERIFY(window != nullptr);
  auto* list = window->findChild<QListWidget*>("List1");
  // Leaves the first line, so that Cancel is tried with another line selected.
  QTest::keyClick(list, Qt::Key_Down);

  // Escape and the window manager's close request are not ways out.
  QTest::keyClick(list, Qt::Key_Escape);
  QVERIFY(window->isVisible());
  QVERIFY(!window->close());
  QVERIFY(window->isVisible());

  QTest::mouseClick(window->findChild<QPushButton*>("Command1"), Qt::LeftButton);
  QVERIFY(!window->isVisible());
  QCOMPARE(window->result(), int{QDialog::Rejected});
  QVERIFY(!window->choice().has_value());
}

void AdditionalRecordsWindowTest::tabOrder() {
  const auto window = OpenFilled(PositionsOfCity("PEORIA", "IL"));
  QVERIFY(window != nullptr);
  auto* list = window->findChild<QListWidget*>("List1");
  QVERIFY(list->hasFocus());
  // Sent to whichever widget holds the focus, as it moves from the list to Command1, Command2 and
  // back.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command2"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), list);
  // Enter on the focused Cancel button cancels; it is not the default button.
  QTest::keyClick(list, Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QVERIFY(!window->isVisible());
  QVERIFY(!window->choice().has_value());
}

void AdditionalRecordsWindowTest::showAdditionalRecordsReturnsTheChoice() {
  QWidget parent;
  parent.show();
  // Queued before the call below, which returns once the dialog is closed. One step down picks the
  // second line, SPRINGFIELD 62701.
  WhenFilled([](QDialog*, QListWidget* list) {
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
  });
  const std::optional<AdditionalRecordChoice> choice =
      ShowAdditionalRecords(&parent, *files_, states_, PositionsOfCity("PEORIA", "IL"));
  QVERIFY(choice.has_value());
  QCOMPARE(choice->city, Padded("SPRINGFIELD", 22));
  QCOMPARE(choice->state, QStringLiteral("IL"));
  QCOMPARE(choice->zip, QStringLiteral("62701"));
  QCOMPARE(choice->area_code_caption, QStringLiteral("(217)"));
  QCOMPARE(choice->county, Padded("SANGAMON", 20));
  // The window is gone once the call returns.
  QVERIFY(parent.findChildren<QDialog*>().isEmpty());
}

void AdditionalRecordsWindowTest::showAdditionalRecordsReturnsNothingOnCancel() {
  QWidget parent;
  parent.show();
  WhenFilled([](QDialog* dialog, QListWidget* list) {
    // A line is selected, yet Cancel must give an empty optional.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
  });
  QVERIFY(!ShowAdditionalRecords(&parent, *files_, states_, PositionsOfCity("PEORIA", "IL"))
               .has_value());
}

}  // namespace pelmora::ui

// Supplies main with a QApplication. The .moc include belongs in this .cc because the class with
// Q_OBJECT is declared here and not in a header.
QTEST_MAIN(pelmora::ui::AdditionalRecordsWindowTest)
#include "additional_records_window_test.moc"
