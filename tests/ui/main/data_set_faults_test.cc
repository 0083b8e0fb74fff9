// The running program over a data set that is rebuilt, swapped or unreadable.
#include <unistd.h>

#include <QtTest>
#include <iostream>
#include <sstream>

#include "window_harness.h"

namespace pelmora::ui::testing {

// Runs the real program window over a data set that is damaged on purpose and checks which
// messages the user gets. Each test row starts with a new directory holding the standard data set
// and a recorder that collects message boxes. A test then spoils a file before StartProgram, to
// try the start, or after it, to try an open window, and does a ZIP lookup or city search through
// the text boxes. What counts is that the messages name the right cause and that no answer comes
// from bad data.
class DataSetFaultsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<pelmora::testing::TempDir> dir_;
  std::unique_ptr<MessageRecorder> recorder_;

  std::filesystem::path path(const char* file) const { return dir_->path() / file; }
  // A directory under the file's name still exists but cannot be read as a file. Unlike a file of
  // mode 000, it gives the same error when the tests run as root.
  void replaceByDirectory(const char* file) {
    std::filesystem::remove(path(file));
    std::filesystem::create_directory(path(file));
  }

  // Springfield, IL by its ZIP code or by the city search.
  static void lookUpSpringfield(QWidget* window, bool city_search) {
    if (city_search) {
      // The state goes in first: Enter in Text1 with an empty Text2 would move the focus there and
      // search nothing.
      Box(window, "Text2")->setText(QStringLiteral("IL"));
      TypeAndEnter(Box(window, "Text1"), QStringLiteral("spring"));
    } else {
      TypeAndEnter(Box(window, "Text3"), QStringLiteral("62701"));
    }
  }

  // The standard data set with a state that sorts first: every state number moves up.
  void rebuildWithHawaii() {
    // HI sorts before IL, so HI becomes state 1 and IL moves from 1 to 2. A window still using the
    // state table from its start would then give wrong abbreviations.
    pelmora::testing::WriteDataSet(dir_->path(),
                                   {
                                       {"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"},
                                       {"SPRINGFIELD", "IL", 62703, "217", "SANGAMON"},
                                       {"CHICAGO", "IL", 60601, "312", "COOK"},
                                       {"HONOLULU", "HI", 96813, "808", "HONOLULU"},
                                       {"BOSTON", "MA", 2108, "617", "SUFFOLK"},
                                       {"AUSTIN", "TX", 73301, "512", "TRAVIS"},
                                   });
  }

 private slots:
  void init() {
    dir_ = std::make_unique<pelmora::testing::TempDir>();
    WriteStandardDataSet(dir_->path());
    recorder_ = std::make_unique<MessageRecorder>();
  }
  void cleanup() {
    // The recorder goes before the directory, the reverse of the order in init.
    recorder_.reset();
    dir_.reset();
  }

  void dataSetRebuiltWhileTheWindowIsOpen() {
    std::string first_state_seen;
    SecondaryWindows windows;
    // Takes the place of the additional records window and notes what the program's state table
    // gives for number 1. The empty choice it returns means the user cancelled.
    windows.show_additional_records = [&](QWidget*, const DataFiles&,
                                          const StateAbbreviationTable& states,
                                          const std::vector<std::int64_t>&) {
      first_state_seen = states.StateAbbreviation(1).value_or("");
      return std::optional<AdditionalRecordChoice>();
    };
    const auto window = StartProgram(dir_->path(), windows);
    QVERIFY(window != nullptr);
    QLineEdit* zip = Box(window.get(), "Text3");
    TypeAndEnter(zip, QStringLiteral("62701"));
    QCOMPARE(Box(window.get(), "Text2")->text(), QStringLiteral("IL"));

    rebuildWithHawaii();
    // The first lookup made Image2 available. Its click must pass on a table read from the rebuilt
    // files, in which state 1 is HI.
    Click(Control<QWidget>(window.get(), "Image2"));
    QCOMPARE(first_state_seen, std::string("HI"));
    // The same ZIP code must still give IL although that state's number has changed. 96813 exists
    // only in the rebuilt set, so finding it shows that the new records are in use.
    TypeAndEnter(zip, QStringLiteral("62701"));
    QCOMPARE(Box(window.get(), "Text1")->text(), QStringLiteral("SPRINGFIELD"));
    QCOMPARE(Box(window.get(), "Text2")->text(), QStringLiteral("IL"));
    TypeAndEnter(zip, QStringLiteral("96813"));
    QCOMPARE(Box(window.get(), "Text2")->text(), QStringLiteral("HI"));
    QVERIFY(recorder_->messages().empty());
  }

  // A required file that exists but cannot be read ends the start like a missing one.
  void unusableFileAtStartUp_data() {
    QTest::addColumn<QString>("file");
    // The kind selects how the file is spoilt: 0 makes it a directory, 1 a link to itself, 2 a
    // file without permissions.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("directory") << "plmzip.dat" << 0 << "Is a directory";
    QTest::newRow("symbolic link to itself")
        << "plmstate.dat" << 1 << "Too many levels of symbolic links";
    QTest::newRow("mode 000") << "plmcity.dat" << 2 << "Permission denied";
  }
  // The message box keeps its text; the system's reason goes to standard error.
  void unusableFileAtStartUp() {
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    const std::filesystem::path p = dir_->path() / file.toStdString();
    if (kind == 0) {
      replaceByDirectory(file.toLatin1().constData());
    } else if (kind == 1) {
      std::filesystem::remove(p);
      // The target is the bare file name, which is resolved in the link's own directory and so
      // leads back to the link. Opening it fails after too many levels.
      std::filesystem::create_symlink(p.filename(), p);
    } else {
      if (geteuid() == 0) QSKIP("running as root, which can read a file of mode 000 "
                                 "(data_set_faults_unprivileged runs it as nobody)");
      std::filesystem::permissions(p, std::filesystem::perms::none);
    }
    std::ostringstream err;
    std::streambuf* const saved = std::cerr.rdbuf(err.rdbuf());
    const auto window = StartProgram(dir_->path());
    // Standard error gets its own buffer back before the checks, because a failed QVERIFY or
    // QCOMPARE returns at once and would leave std::cerr writing to a destroyed buffer.
    std::cerr.rdbuf(saved);
    QVERIFY(window == nullptr);
    QCOMPARE(recorder_->take(),
             QStringList{"Cannot find one or more of the data files.  Click to exit."});
    QCOMPARE(QString::fromStdString(err.str()),
             QStringLiteral("pelmora: data files missing or unusable in %1: %2: %3\n")
                 .arg(QString::fromStdString(dir_->path().string()), file, reason));
  }

  // A file that stops opening while the window is open is named with the reason.
  void fileUnusableAfterStart_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("city_search");
    QTest::newRow("plmcity.dat, ZIP lookup") << "plmcity.dat" << false;
    QTest::newRow("plmarea.dat, city search") << "plmarea.dat" << true;
    QTest::newRow("plmstate.dat, city search") << "plmstate.dat" << true;
    QTest::newRow("plmstate.dat, ZIP lookup") << "plmstate.dat" << false;
  }
  void fileUnusableAfterStart() {
    QFETCH(QString, file);
    QFETCH(bool, city_search);
    const auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    // The file is replaced only now, after the start has accepted the data set, so the lookup is
    // what meets the error.
    replaceByDirectory(file.toLatin1().constData());
    lookUpSpringfield(window.get(), city_search);
    // Two messages come in this order: the file with the system's reason, then the general one.
    QCOMPARE(recorder_->take(), (QStringList{file + QStringLiteral(": Is a directory"),
                                             "The data files are damaged or incomplete."}));
    // A city search leaves the typed "spring" in the box, so the check is for the absence of an
    // answer and not for an empty box.
    QVERIFY(Box(window.get(), "Text1")->text() != QStringLiteral("SPRINGFIELD"));
  }

  // Every file emptied (a failed copy): the set is called damaged, not the query wrong.
  void emptyDataSet_data() {
    QTest::addColumn<bool>("city_search");
    QTest::newRow("ZIP lookup") << false;
    QTest::newRow("city search") << true;
  }
  void emptyDataSet() {
    QFETCH(bool, city_search);
    // The files stay in place with length 0, so the start finds all of them and the window opens.
    // The damage shows at the first lookup.
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path())) {
      if (entry.path().extension() == ".dat") std::filesystem::resize_file(entry.path(), 0);
    }
    const auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    lookUpSpringfield(window.get(), city_search);
    QCOMPARE(recorder_->take(), QStringList{"The data files are damaged or incomplete."});
  }

  // Another data file under the state file's name: no answer from it.
  void areaStateFileAsStateFile_data() {
    QTest::addColumn<bool>("city_search");
    QTest::newRow("ZIP lookup") << false;
    QTest::newRow("city search") << true;
  }
  void areaStateFileAsStateFile() {
    QFETCH(bool, city_search);
    // The standard set already has a plmstate.dat, and copy_file would fail on it without
    // overwrite_existing.
    std::filesystem::copy_file(path("plmacst.dat"), path("plmstate.dat"),
                               std::filesystem::copy_options::overwrite_existing);
    const auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    lookUpSpringfield(window.get(), city_search);
    QCOMPARE(recorder_->take(), QStringList{"The data files are damaged or incomplete."});
    QVERIFY(Box(window.get(), "Text1")->text() != QStringLiteral("SPRINGFIELD"));
  }
};

}  // namespace pelmora::ui::testing

QTEST_MAIN(pelmora::ui::testing::DataSetFaultsTest)
#include "data_set_faults_test.moc"
