// What the main window has a screen reader say after a lookup and after a copy.
#pragma once

#include <QString>

namespace pelmora::ui {

// The shown result in one sentence, each text without the blanks around it, for example
// "SPRINGFIELD, IL 62701, area code 217, county SANGAMON". An empty area code or county
// is left out.
QString ResultAnnouncement(const QString& city, const QString& state, const QString& zip,
                           const QString& area_code_caption, const QString& county);

// Said after a copy list entry put `copied` on the clipboard.
QString CopyConfirmation(const QString& copied);

}  // namespace pelmora::ui
