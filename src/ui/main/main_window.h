// The program's main window: the three entry boxes, the result labels, the state and
// area-code lists, the copy list and the row of picture buttons. The window reads its
// boxes, hands the text to the lookup engine and writes the returned values back.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "data/data_files.h"
#include "data/lookup_outcome.h"
#include "ui/dialogs/about_window.h"
#include "ui/dialogs/additional_records_window.h"
#include "settings/settings_record.h"

class QComboBox;
class QKeyEvent;
class QLabel;

namespace pelmora::ui {

class EntryBox;
class HelpWindow;
class LineControl;
class PictureButton;
class PictureLabel;

// What the start-up sequence sets up for the whole run.
struct ProgramState {
  explicit ProgramState(const std::filesystem::path& program_directory)
      : files(program_directory),
        settings_location(SettingsLocationFor(program_directory)),
        help_path(files.HelpPath()) {}

  DataFiles files;
  SettingsLocation settings_location;
  std::filesystem::path help_path;
  Settings settings;  // ColourSchemeIndex and DayLimit
  StateAbbreviationTable states;
};

// The modal windows the main window opens, replaceable so that tests need not click
// through them.
struct SecondaryWindows {
  std::function<std::optional<AdditionalRecordChoice>(
      QWidget*, const DataFiles&, const StateAbbreviationTable&, const std::vector<std::int64_t>&)>
      show_additional_records = &ShowAdditionalRecords;
  std::function<void(QWidget*)> show_about = &ShowAbout;
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Builds the window: applies the colour scheme, sets no search yet and fills the state
  // and area-code lists. It is not shown yet.
  explicit MainWindow(ProgramState state, SecondaryWindows windows = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Shows the window at its place, active, with the focus in the City box.
  void showFirstTime();

  // The kind of the last successful lookup since the window was created.
  enum class LastSearchKind { kNone = 0, kZipLookup = 1, kCitySearch = 2 };
  Q_ENUM(LastSearchKind)

  LastSearchKind lastSearchKind() const { return last_search_kind_; }
  // The positions of the last successful lookup's records, as numbers; Combo1 holds
  // them as texts.
  const std::vector<std::int64_t>& recordPositions() const { return record_positions_; }
  const ProgramState& state() const { return state_; }
  int colourSchemeIndex() const { return state_.settings.colour_scheme_index; }
  QColor backgroundColour() const { return background_; }
  // The help viewer, once the help has been opened.
  HelpWindow* helpWindow() const { return help_window_; }

  void ApplyColourScheme();
  void NextColourScheme();
  // Opens the help file at its contents, as F1 does anywhere in the program.
  void OpenHelp();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void nameControls();
  void createPictures();
  void connectControls();
  void setTabOrder();

  void FillStateList();
  void FillAreaCodeList();

  void enterInCityBox();
  void enterInStateBox();
  void enterInSearchBox(EntryBox* own, EntryBox* other, EntryBox* next);
  void enterInZipBox();
  void LookupZip();
  void ValidateStateAndSearch();
  void showResult(const QString& city, const QString& state, const QString& zip,
                  const QString& area_code_caption, const QString& county);
  void showResult(const LookupResult& result);
  void setRecordPositions(const std::vector<std::int64_t>& positions);
  // Has a screen reader say the result now shown.
  void announceResult();
  bool keyOnClosedList(QComboBox* combo, QKeyEvent* event);

  void stateListChosen(int index);
  void areaCodeListChosen(int index);
  void offerCopyChoices();
  void copyChoiceMade(int index);
  void showAdditionalRecords();
  void showAbout();

  ProgramState state_;
  SecondaryWindows windows_;
  LastSearchKind last_search_kind_ = LastSearchKind::kNone;
  std::vector<std::int64_t> record_positions_;
  QColor background_;

  EntryBox* text1_ = nullptr;
  EntryBox* text2_ = nullptr;
  EntryBox* text3_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QLabel* label4_ = nullptr;
  QLabel* label5_ = nullptr;
  QLabel* label6_ = nullptr;
  QLabel* label7_ = nullptr;
  QComboBox* combo1_ = nullptr;
  QComboBox* combo2_ = nullptr;
  QComboBox* combo3_ = nullptr;
  QComboBox* combo4_ = nullptr;
  LineControl* line1_ = nullptr;
  PictureButton* image1_ = nullptr;
  PictureButton* image2_ = nullptr;
  PictureButton* image3_ = nullptr;
  PictureButton* image4_ = nullptr;
  PictureButton* image5_ = nullptr;
  PictureButton* image6_ = nullptr;
  PictureLabel* image7_ = nullptr;
  EntryBox* last_box_ = nullptr;     // the box that had the focus last
  EntryBox* copy_origin_ = nullptr;  // where the copy list returns the focus

  HelpWindow* help_window_ = nullptr;  // a child window, created on first use
};

}  // namespace pelmora::ui
