#include "kept_answers.h"

#include <functional>

namespace pelmora::lookup {

KeptAnswers::KeptAnswers() : zip_slots_(kZipCodes), line_slots_(1024) {
  store_.reserve(kByteLimit);
}

std::uint32_t KeptAnswers::HashOf(std::string_view line) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(line));
}

std::uint32_t KeptAnswers::AddEntry(std::string_view answer, bool damaged,
                                    std::string_view line, bool with_line) {
  const std::size_t size = kHeader + answer.size() + (with_line ? 2 + line.size() : 0);
  if (answer.size() > kMaxText || line.size() > kMaxText || size > kByteLimit - store_.size()) {
    return 0;
  }
  const auto start = static_cast<std::uint32_t>(store_.size());
  // Within the capacity reserved: nothing moves.
  store_ += static_cast<char>(answer.size() & 0xFF);
  store_ += static_cast<char>(answer.size() >> 8);
  store_ += static_cast<char>(damaged ? 1 : 0);
  if (with_line) {
    store_ += static_cast<char>(line.size() & 0xFF);
    store_ += static_cast<char>(line.size() >> 8);
    store_ += line;
  }
  store_ += answer;
  return start + 1;
}

void KeptAnswers::KeepZip(int zip, std::string_view answer, bool damaged) {
  std::uint32_t& slot = zip_slots_[static_cast<std::size_t>(zip)];
  if (slot == 0) slot = AddEntry(answer, damaged, {}, false);
}

std::size_t KeptAnswers::FindLineSlot(std::string_view line, std::uint32_t hash) const {
  const std::size_t mask = line_slots_.size() - 1;  // a power of two
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const LineSlot& slot = line_slots_[i];
    if (slot.entry == 0) return i;
    if (slot.hash != hash) continue;
    const char* entry = store_.data() + (slot.entry - 1);
    if (SizeAt(entry + kHeader) == line.size() &&
        std::string_view(entry + kHeader + 2, line.size()) == line) {
      return i;
    }
  }
}

std::optional<KeptAnswer> KeptAnswers::Line(std::string_view line, std::uint32_t hash) const {
  const LineSlot& slot = line_slots_[FindLineSlot(line, hash)];
  if (slot.entry == 0) return std::nullopt;
  const char* entry = store_.data() + (slot.entry - 1);
  const std::size_t answer_at = kHeader + 2 + SizeAt(entry + kHeader);
  return KeptAnswer{std::string_view(entry + answer_at, SizeAt(entry)), entry[2] != 0};
}

void KeptAnswers::KeepLine(std::string_view line, std::string_view answer, bool damaged) {
  if (2 * (lines_kept_ + 1) > line_slots_.size()) {
    std::vector<LineSlot> old(2 * line_slots_.size());
    old.swap(line_slots_);
    const std::size_t mask = line_slots_.size() - 1;
    for (const LineSlot& slot : old) {
      if (slot.entry == 0) continue;
      std::size_t i = slot.hash & mask;
      while (line_slots_[i].entry != 0) i = (i + 1) & mask;
      line_slots_[i] = slot;
    }
  }
  const std::uint32_t hash = HashOf(line);
  LineSlot& slot = line_slots_[FindLineSlot(line, hash)];
  if (slot.entry != 0) return;
  const std::uint32_t entry = AddEntry(answer, damaged, line, true);
  if (entry == 0) return;
  slot = {hash, entry};
  ++lines_kept_;
}

}  // namespace pelmora::lookup
