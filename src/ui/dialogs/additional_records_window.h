// The modal "Lookup Additional Records" window.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QListWidget;
class QPushButton;
class QTimer;
class QWidget;

namespace pelmora {
class DataFiles;
class StateAbbreviationTable;
}  // namespace pelmora

namespace pelmora::ui {

// What a choice in the window writes into the main window.
struct AdditionalRecordChoice {
  QString city;               // columns 1-22 of the chosen line, trailing blanks kept
  QString state;              // two letters
  QString zip;                // five digits
  QString area_code_caption;  // "(212)"
  QString county;             // expanded, not trimmed
};

// Shows the window modally over `parent` and returns when it has closed: the chosen
// place, or nullopt after Cancel.
std::optional<AdditionalRecordChoice> ShowAdditionalRecords(
    QWidget* parent, const DataFiles& files, const StateAbbreviationTable& states,
    const std::vector<std::int64_t>& record_positions);

// The window itself, for the function above and for tests. `files` and `states` must
// outlive it.
class AdditionalRecordsWindow : public QDialog {
  Q_OBJECT

 public:
  AdditionalRecordsWindow(QWidget* parent, const DataFiles& files,
                          const StateAbbreviationTable& states,
                          std::vector<std::int64_t> record_positions);

  // The place taken by the last choice; nullopt until one is made.
  const std::optional<AdditionalRecordChoice>& choice() const { return choice_; }

  // Builds the list from the record positions (the timer's one tick); later calls do
  // nothing.
  void FillList();
  // Takes the selected line as the choice and closes the window. Does nothing while the
  // list has no selected line.
  void TakeChoice();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();

  const DataFiles& files_;
  const StateAbbreviationTable& states_;
  std::vector<std::int64_t> record_positions_;
  QListWidget* list_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* ok_ = nullptr;
  QTimer* timer_ = nullptr;
  bool closing_ = false;
  std::optional<AdditionalRecordChoice> choice_;
};

}  // namespace pelmora::ui
