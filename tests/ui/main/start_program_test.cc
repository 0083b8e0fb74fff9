// The start-up sequence and the settings file, through the real program start and close.
#include <unistd.h>

#include <QFile>
#include <QtTest>

#include "window_harness.h"

namespace pelmora::ui::testing {

// Starts the program on a fresh data folder for each test row and checks its window, its messages
// and the bytes left in plminfo.dat. init() builds the data folder, points XDG_CONFIG_HOME at a
// second, empty folder and sets up the message recorder; cleanup() takes them down again. A test
// shapes the files first, then calls StartProgram(), since the data and the colour scheme are read
// at the start. Settings are expected on disk once the window has closed, so checks of saved bytes
// come after that.
class StartProgramTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<pelmora::testing::TempDir> dir_;
  std::unique_ptr<pelmora::testing::TempDir> config_;  // XDG_CONFIG_HOME
  // HOME as init() found it. The rows with XDG_CONFIG_HOME unset point HOME into config_, and
  // cleanup() puts this value back before that folder goes.
  QByteArray home_;
  std::unique_ptr<MessageRecorder> recorder_;

  std::filesystem::path settingsPath() const { return dir_->path() / "plminfo.dat"; }
  QString settingsName() const { return QString::fromStdString(settingsPath().string()); }
  // Replaces the whole file, since WriteOnly truncates. The QFile closes on return, so the bytes
  // are on disk before StartProgram() reads them. A failed QVERIFY here marks the test failed but
  // returns from this helper alone.
  void writeSettings(const QByteArray& bytes) {
    QFile file(settingsName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Gives an empty array for a missing or unopenable file as well as for an empty one. A test that
  // must tell these apart has to check the path itself.
  QByteArray readSettings() {
    QFile file(settingsName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  void init() {
    // The user's own config folder stays out of every test.
    config_ = std::make_unique<pelmora::testing::TempDir>();
    home_ = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_->path().string()));
    dir_ = std::make_unique<pelmora::testing::TempDir>();
    WriteStandardDataSet(dir_->path());
    recorder_ = std::make_unique<MessageRecorder>();
  }
  void cleanup() {
    recorder_.reset();
    dir_.reset();
    qputenv("HOME", home_);
    config_.reset();
  }

  void missingRequiredFile_data() {
    QTest::addColumn<QString>("file");
    for (const char* file :
         {"plmstate.dat", "plmarea.dat", "plmscf.dat", "plmcity.dat", "plmzip.dat"}) {
      // The row is named after the file it removes, so a failure report shows which one was
      // missing.
      QTest::newRow(file) << file;
    }
  }
  void missingRequiredFile() {
    QFETCH(QString, file);
    // One file goes per row, which shows that the lack of any single one of the five is enough to
    // stop the start.
    std::filesystem::remove(dir_->path() / file.toStdString());
    const auto window = StartProgram(dir_->path());
    QVERIFY(window == nullptr);
    QCOMPARE(recorder_->messages().size(), std::size_t{1});
    QCOMPARE(recorder_->messages()[0].icon, MessageIcon::kExclamation);
    QCOMPARE(recorder_->take(),
             QStringList{"Cannot find one or more of the data files.  Click to exit."});
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().begin(),
                         QApplication::topLevelWidgets().end(),
                         [](QWidget* w) { return w->isVisible(); }));
    // A start that gives up must not leave a settings file behind.
    QVERIFY(!std::filesystem::exists(settingsPath()));
  }

  void missingCountyFile() {
    std::filesystem::remove(dir_->path() / "plmcount.dat");
    const auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    QVERIFY(recorder_->messages().empty());
    // The county file is optional. ZIP 62701 still finds its city and area code from the standard
    // data set, and just Label7 stays blank.
    TypeAndEnter(Box(window.get(), "Text3"), QStringLiteral("62701"));
    QCOMPARE(Box(window.get(), "Text1")->text(), QStringLiteral("SPRINGFIELD"));
    QCOMPARE(Control<QLabel>(window.get(), "Label5")->text(), QStringLiteral("(217)"));
    QVERIFY(Control<QLabel>(window.get(), "Label7")->text().isEmpty());
  }

  void missingAreaStateFile() {
    std::filesystem::remove(dir_->path() / "plmacst.dat");
    const auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    // Focus moves between widgets count only in an active window, and the FocusName() check below
    // depends on them.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(recorder_->messages().empty());
    QComboBox* list = Control<QComboBox>(window.get(), "Combo4");
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->itemText(i);
    QCOMPARE(lines,
             (QStringList{"     You seem to be", "     missing the file", "     PLMACST.DAT"}));
    // A notice line carries no abbreviation: the State box keeps its text.
    QLineEdit* state = Box(window.get(), "Text2");
    // The text is set before the choice so that a wrongly copied abbreviation, or a cleared box,
    // would show.
    state->setText(QStringLiteral("TX"));
    list->setFocus();
    // Index 1 is the middle notice line. Choosing it still moves the focus to Text2 and returns
    // the list to its heading.
    Choose(list, 1);
    QCOMPARE(state->text(), QStringLiteral("TX"));
    QCOMPARE(FocusName(), QStringLiteral("Text2"));
    QCOMPARE(list->currentText(), QStringLiteral("Area Code Lookup"));
  }

  // What the settings file holds before the run, the colours it starts with and what it
  // holds after the window has been closed.
  void settingsFile_data() {
    // Separates "missing" from "empty": both have no bytes in the before column, but the latter
    // creates the file.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("caption");
    QTest::addColumn<QByteArray>("after");

    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor yellow(255, 255, 0);
    QTest::newRow("missing") << false << QByteArray() << 2 << QColor(0, 128, 0) << yellow
                             << QByteArray("2180  ");
    // The first character is the scheme and the next five are a number padded with spaces, so
    // "7180  " is scheme 7 and 180.
    QTest::newRow("scheme 7") << true << QByteArray("7180  ") << 7 << QColor(0, 0, 255) << yellow
                              << QByteArray("7180  ");
    // The number is capped at 32767, the largest signed 16-bit value: 99999 is read from the last
    // five characters and saved as 32767.
    QTest::newRow("five nines") << true << QByteArray("099999") << 0 << black << white
                                << QByteArray("032767");
    // Fewer than six bytes are what a write cut short leaves: the defaults.
    QTest::newRow("one character")
        << true << QByteArray("5") << 2 << QColor(0, 128, 0) << yellow << QByteArray("2180  ");
    // Bytes after the sixth belong to no field and must survive the save.
    QTest::newRow("ten bytes") << true << QByteArray("1400  tail") << 1 << white << black
                               << QByteArray("1400  tail");
    // A scheme character that is no digit counts as 0, while the 180 after it is kept. This
    // differs from a short file, which falls back to the defaults as a whole.
    QTest::newRow("not a digit") << true << QByteArray("?180  ") << 0 << black << white
                                 << QByteArray("0180  ");
    // Scheme 9 has no colours of its own, so both come out black, yet the digit is kept and saved
    // unchanged.
    QTest::newRow("scheme 9") << true << QByteArray("9180  ") << 9 << black << black
                              << QByteArray("9180  ");
    QTest::newRow("empty") << true << QByteArray() << 2 << QColor(0, 128, 0) << yellow
                           << QByteArray("2180  ");
  }
  void settingsFile() {
    QFETCH(bool, present);
    QFETCH(QByteArray, before);
    QFETCH(int, scheme);
    QFETCH(QColor, background);
    QFETCH(QColor, caption);
    QFETCH(QByteArray, after);
    if (present) writeSettings(before);

    auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    QCOMPARE(window->colourSchemeIndex(), scheme);
    // The point (3, 60) is taken as bare window background; a layout change that puts a control
    // there would break this check.
    QCOMPARE(window->grab().toImage().pixelColor(3, 60), background);
    QCOMPARE(Control<QLabel>(window.get(), "Label1")->palette().color(QPalette::WindowText),
             caption);
    QCOMPARE(readSettings(), before);  // nothing is written while the program runs
    window->close();
    QCOMPARE(readSettings(), after);
    // A copy in a folder it may write keeps its settings there and nowhere else.
    QVERIFY(std::filesystem::is_empty(config_->path()));
  }

  void settingsSymlinkLeftAlone() {
    const std::filesystem::path target = dir_->path() / "elsewhere";
    {
      // The inner block closes the file, and so flushes it, before the program reads it through
      // the link.
      QFile file(QString::fromStdString(target.string()));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("7180  other");
    }
    std::filesystem::create_symlink(target, settingsPath());
    auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    QCOMPARE(window->colourSchemeIndex(), 7);  // read through, never written through
    // Steps the scheme from 7 to 0. Without a change, a save through the link would write the same
    // bytes and go unnoticed.
    Click(Control<QWidget>(window.get(), "Image5"));
    QVERIFY(window->close());
    QVERIFY(std::filesystem::is_symlink(settingsPath()));
    QCOMPARE(readSettings(), QByteArray("7180  other"));
    QVERIFY(recorder_->messages().empty());
  }

  void schemeWithoutRowStepsToZero() {
    writeSettings("8180  ");
    auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    // From 8 the step goes to 0. A plain (8 + 1) % 8 would give 1, so an index outside 0 to 7
    // needs its own handling.
    Click(Control<QWidget>(window.get(), "Image5"));
    QCOMPARE(window->colourSchemeIndex(), 0);
    QCOMPARE(window->grab().toImage().pixelColor(3, 60), QColor(0, 0, 0));
    QCOMPARE(Control<QLabel>(window.get(), "Label1")->palette().color(QPalette::WindowText),
             QColor(255, 255, 255));
  }

  void unusableSettingsFile() {
    // A directory in its place can be neither read nor written.
    std::filesystem::create_directory(settingsPath());
    auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    // What cannot be read counts as missing, hence default scheme 2. The failed save at closing
    // must neither keep the window open nor raise a message.
    QCOMPARE(window->colourSchemeIndex(), 2);
    QVERIFY(window->close());
    QVERIFY(window->isHidden());
    QVERIFY(recorder_->messages().empty());
  }

  // An installed copy: the program directory is read-only to the user. Rows: a site
  // default in the program directory, a per-user file, XDG_CONFIG_HOME set or not.
  void readOnlyProgramDirectory_data() {
    QTest::addColumn<QByteArray>("site");
    QTest::addColumn<QByteArray>("perUser");
    QTest::addColumn<bool>("xdgSet");
    QTest::addColumn<int>("scheme");
    // The expected scheme follows the order of choice: the per-user file, then the site default,
    // then the built-in 2.
    QTest::newRow("no files") << QByteArray() << QByteArray() << true << 2;
    QTest::newRow("site default") << QByteArray("5180  ") << QByteArray() << true << 5;
    QTest::newRow("per-user file") << QByteArray() << QByteArray("6180  ") << true << 6;
    QTest::newRow("both") << QByteArray("5180  ") << QByteArray("6180  ") << true << 6;
    QTest::newRow("no files, XDG unset") << QByteArray() << QByteArray() << false << 2;
    QTest::newRow("both, XDG unset")
        << QByteArray("5180  ") << QByteArray("6180  ") << false << 6;
  }
  void readOnlyProgramDirectory() {
    // Permissions do not bind the superuser; settings_record_test covers the choice.
    if (geteuid() == 0) QSKIP("permissions do not apply to root");
    QFETCH(QByteArray, site);
    QFETCH(QByteArray, perUser);
    QFETCH(bool, xdgSet);
    QFETCH(int, scheme);
    namespace fs = std::filesystem;
    // XDG_CONFIG_HOME unset: the config folder is $HOME/.config.
    const fs::path config = xdgSet ? config_->path() : config_->path() / "home" / ".config";
    // init() sets XDG_CONFIG_HOME again before the next row, so unsetting it here does not carry
    // over.
    if (!xdgSet) {
      qunsetenv("XDG_CONFIG_HOME");
      qputenv("HOME", QByteArray::fromStdString((config_->path() / "home").string()));
    }
    const fs::path perUserFile = config / "pelmora" / "plminfo.dat";
    if (!site.isEmpty()) writeSettings(site);
    // In rows without a per-user file its folder is not made here, so the program has to create
    // the path itself when it saves.
    if (!perUser.isEmpty()) {
      fs::create_directories(perUserFile.parent_path());
      QFile file(QString::fromStdString(perUserFile.string()));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(perUser);
    }
    // This comes after writeSettings(), which may need to create the file. The folder loses its
    // write bits but plminfo.dat keeps its own, so the unchanged site default below does not
    // follow from the file's mode.
    fs::permissions(dir_->path(), fs::perms::owner_write | fs::perms::group_write |
                                      fs::perms::others_write,
                    fs::perm_options::remove);
    auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    QCOMPARE(window->colourSchemeIndex(), scheme);
    Click(Control<QWidget>(window.get(), "Image5"));
    QVERIFY(window->close());
    QVERIFY(window->isHidden());
    QVERIFY(recorder_->messages().empty());
    // The write bit comes back so that the temporary folder can be emptied and removed in
    // cleanup().
    fs::permissions(dir_->path(), fs::perms::owner_write, fs::perm_options::add);
    QCOMPARE(readSettings(), site);  // the site default is never written
    QFile file(QString::fromStdString(perUserFile.string()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The click moved the scheme on by one, modulo 8. In the "site default" row 5 becomes 6, so
    // the per-user file holds "6180  " while the site file still says "5180  ".
    QCOMPARE(file.readAll(), QByteArray::number((scheme + 1) % 8) + "180  ");
  }

  void readOnlyProgramDirectoryWithUnwritableConfigFolder() {
    if (geteuid() == 0) QSKIP("permissions do not apply to root");
    namespace fs = std::filesystem;
    // With both folders closed to writing there is no place left for the settings, and the save
    // has to fail quietly.
    fs::permissions(config_->path(), fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(dir_->path(), fs::perms::owner_write, fs::perm_options::remove);
    auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    Click(Control<QWidget>(window.get(), "Image5"));
    QVERIFY(window->close());  // the program still ends
    QVERIFY(window->isHidden());
    QVERIFY(recorder_->messages().empty());
    fs::permissions(dir_->path(), fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(config_->path(), fs::perms::owner_write, fs::perm_options::add);
    QVERIFY(!fs::exists(settingsPath()));
    // Not even an empty subfolder may remain from the failed save.
    QVERIFY(fs::is_empty(config_->path()));
  }

  void everyWayOfClosingSaves() {
    auto window = StartProgram(dir_->path());
    QVERIFY(window != nullptr);
    Click(Control<QWidget>(window.get(), "Image5"));
    // The window manager's close button arrives as a close event, like Alt+F4.
    QCloseEvent close;
    // sendEvent() delivers the event before it returns, so the save has already happened when the
    // file is read below. Default scheme 2 plus one click gives the 3 in "3180  ".
    QApplication::sendEvent(window.get(), &close);
    QVERIFY(close.isAccepted());
    QCOMPARE(readSettings(), QByteArray("3180  "));
  }
};

}  // namespace pelmora::ui::testing

// Creates the QApplication that the windows need and runs the private slots, pairing each test
// with its _data slot. The .moc include below is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(pelmora::ui::testing::StartProgramTest)
#include "start_program_test.moc"
