// Texts the main window shows besides the lookups' messages (data/messages.h).
#pragma once

namespace pelmora::ui::texts {

inline constexpr const char* kWindowTitle = "Pelmora v3.2";
inline constexpr const char* kCity = "City:";
inline constexpr const char* kState = "State:";
inline constexpr const char* kZipCode = "Zip Code:";
inline constexpr const char* kAreaCode = "Area Code:";
inline constexpr const char* kCounty = "County:";
inline constexpr const char* kStateLookup = "State Lookup";
inline constexpr const char* kAreaCodeLookup = "Area Code Lookup";
inline constexpr const char* kDoNotCopy = "Do not copy to the clipboard";
inline constexpr const char* kHelpTitle = "Pelmora Help";
// The help viewer shows this in place of the help when the file cannot be read.
inline constexpr const char* kHelpMissing =
    "Cannot find the help file plm.hlp in the program directory.";

}  // namespace pelmora::ui::texts
