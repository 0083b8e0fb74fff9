/*
 * Turns a lookup status into its message box text and builds the result of a lookup that failed.
 */
#include "data/lookup_outcome.h"

#include "data/messages.h"

namespace pelmora {

const char* MessageFor(LookupStatus status) {
  switch (status) {
    case LookupStatus::kFound: return "";
    case LookupStatus::kScfNotFound: return messages::kScfNotFound;
    case LookupStatus::kZipNotFound: return messages::kZipNotFound;
    case LookupStatus::kInvalidState: return messages::kInvalidState;
    case LookupStatus::kCityNotFound: return messages::kCityNotFound;
    case LookupStatus::kDamaged: return messages::kDamagedData;
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, a
  // compiler can warn when a new status has no text.
  return "";
}

LookupResult FailedLookup(LookupStatus status, FileStatus file_status) {
  LookupResult result;
  result.status = status;
  result.file_status = file_status;
  return result;
}

LookupResult DamagedLookupAt(const DataFiles& files, DataFile file) {
  return FailedLookup(LookupStatus::kDamaged, files.Open(file).status);
}

}  // namespace pelmora
