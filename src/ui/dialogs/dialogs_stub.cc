// Placeholder until the two windows are built.
#include <QMessageBox>

#include "ui/dialogs/about_window.h"
#include "ui/dialogs/additional_records_window.h"

namespace pelmora::ui {

// The message box is modal, so the call returns only once the user has closed it.
std::optional<AdditionalRecordChoice> ShowAdditionalRecords(QWidget* parent, const DataFiles&,
                                                            const StateAbbreviationTable&,
                                                            const std::vector<std::int64_t>&) {
  QMessageBox::information(parent, "Pelmora", "Lookup Additional Records");
  // nullopt is the result the header gives for Cancel, so the caller receives no place however the
  // message was closed.
  return std::nullopt;
}

void ShowAbout(QWidget* parent) { QMessageBox::information(parent, "Pelmora", "About Pelmora"); }

}  // namespace pelmora::ui
