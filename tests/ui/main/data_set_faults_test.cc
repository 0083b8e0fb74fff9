// The running program over a data set that is rebuilt, swapped or unreadable.
#include <QtTest>

#include "window_harness.h"

namespace pelmora::ui::testing {

class DataSetFaultsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<pelmora::testing::TempDir> dir_;
  std::unique_ptr<MessageRecorder> recorder_;

  // The standard data set with a state that sorts first: every state number moves up.
  void rebuildWithHawaii() {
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
    recorder_.reset();
    dir_.reset();
  }

  void dataSetRebuiltWhileTheWindowIsOpen() {
    std::string first_state_seen;
    SecondaryWindows windows;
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
    Click(Control<QWidget>(window.get(), "Image2"));
    QCOMPARE(first_state_seen, std::string("HI"));
    TypeAndEnter(zip, QStringLiteral("62701"));
    QCOMPARE(Box(window.get(), "Text1")->text(), QStringLiteral("SPRINGFIELD"));
    QCOMPARE(Box(window.get(), "Text2")->text(), QStringLiteral("IL"));
    TypeAndEnter(zip, QStringLiteral("96813"));
    QCOMPARE(Box(window.get(), "Text2")->text(), QStringLiteral("HI"));
    QVERIFY(recorder_->messages().empty());
  }
};

}  // namespace pelmora::ui::testing

QTEST_MAIN(pelmora::ui::testing::DataSetFaultsTest)
#include "data_set_faults_test.moc"
