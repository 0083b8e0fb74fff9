// The texts the lookups report, exactly as the message boxes show them.
#pragma once

namespace pelmora::messages {

inline constexpr const char* kScfNotFound = "SCF Not Found";
inline constexpr const char* kZipNotFound = "Zip code wasn't found.";
inline constexpr const char* kInvalidState = "Invalid State Abreviation.";
inline constexpr const char* kCityNotFound = "City not found.";
inline constexpr const char* kDamagedData = "The data files are damaged or incomplete.";
inline constexpr const char* kMissingDataFiles =
    "Cannot find one or more of the data files.  Click to exit.";
inline constexpr const char* kNoSearchYet =
    "You must carry out a search before selecting this option.";
inline constexpr const char* kCaption = "Pelmora";

}  // namespace pelmora::messages
