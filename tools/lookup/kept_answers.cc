#include "kept_answers.h"

#include <limits>

namespace pelmora::lookup {

KeptAnswers::KeptAnswers() : slots_(kZipCodes) { zip_store_.reserve(kByteLimit); }

bool KeptAnswers::TakeRoom(std::size_t bytes) {
  if (bytes > kByteLimit - bytes_) return false;
  bytes_ += bytes;
  return true;
}

void KeptAnswers::KeepZip(int zip, std::string_view answer, bool damaged) {
  std::uint32_t& slot = slots_[static_cast<std::size_t>(zip)];
  if (slot != 0 || answer.size() > std::numeric_limits<std::uint16_t>::max() ||
      !TakeRoom(kEntryHeader + answer.size())) {
    return;
  }
  slot = static_cast<std::uint32_t>(zip_store_.size()) + 1;
  // Within the capacity reserved: nothing moves.
  zip_store_ += static_cast<char>(answer.size() & 0xFF);
  zip_store_ += static_cast<char>(answer.size() >> 8);
  zip_store_ += static_cast<char>(damaged ? 1 : 0);
  zip_store_ += answer;
}

void KeptAnswers::KeepLine(std::string_view line, std::string_view answer, bool damaged) {
  // A node and its two strings cost about this much besides their texts.
  constexpr std::size_t kNodeBytes = 96;
  if (lines_.find(line) != lines_.end() ||
      !TakeRoom(line.size() + answer.size() + kNodeBytes)) {
    return;
  }
  lines_.emplace(std::string(line), KeptLine{std::string(answer), damaged});
}

}  // namespace pelmora::lookup
