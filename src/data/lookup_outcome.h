// How a lookup ended. The window layer decides from the status which controls change.
#pragma once

#include <string>

namespace pelmora {

enum class LookupStatus {
  kFound,
  kScfNotFound,   // ZIP lookup: nothing changes
  kZipNotFound,   // ZIP lookup: focus back to the ZIP box, text selected
  kInvalidState,  // city search: nothing changes, focus stays
  kCityNotFound,  // city search: focus to the City box, text selected
  kDamaged,       // a record number names no record: nothing changes
};

// The message box text for a status other than kFound.
const char* MessageFor(LookupStatus status);

}  // namespace pelmora
