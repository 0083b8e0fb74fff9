// The modal "Lookup Additional Records" window.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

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

}  // namespace pelmora::ui
