#include "zip_answer_cache.h"

#include <cstring>
#include <limits>
#include <utility>

namespace pelmora::lookup {

ZipAnswerCache::ZipAnswerCache(std::string head, std::string tail_marker,
                               std::size_t byte_limit)
    : head_(Padded(head)),
      head_size_(head.size()),
      tail_marker_(std::move(tail_marker)),
      chunk_limit_(byte_limit / kChunkSize),
      ending_limit_(byte_limit / 8),
      slots_(kZipCodes, 0) {
  endings_.push_back(Padded({}));
  ending_texts_.push_back(endings_.back().get());
  ending_sizes_.push_back(0);
}

std::unique_ptr<char[]> ZipAnswerCache::Padded(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + kCopySlack);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  return copy;
}

std::uint16_t ZipAnswerCache::EndingNumber(std::string_view ending) {
  if (const auto it = ending_numbers_.find(ending); it != ending_numbers_.end()) {
    return it->second;
  }
  // Only short endings are shared (a long one is seldom met twice), within the limit.
  if (ending.size() > kMaxEnding || endings_.size() >= kNoEnding ||
      ending_bytes_ + ending.size() > ending_limit_) {
    return kNoEnding;
  }
  ending_bytes_ += ending.size();
  const auto number = static_cast<std::uint16_t>(endings_.size());
  endings_.push_back(Padded(ending));
  ending_texts_.push_back(endings_.back().get());
  ending_sizes_.push_back(ending.size());
  ending_numbers_.emplace(std::string_view(ending_texts_.back(), ending.size()), number);
  return number;
}

namespace {

// What text.rfind(marker) gives. A place is first tested by the marker's first eight
// bytes as one word, so that a long line with many places costs no call per place.
std::size_t LastPlaceOf(std::string_view text, std::string_view marker) {
  if (marker.size() < 8 || marker.size() > text.size()) return text.rfind(marker);
  std::uint64_t first;
  std::memcpy(&first, marker.data(), 8);
  for (std::size_t at = text.size() - marker.size() + 1; at-- > 0;) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (word == first &&
        std::memcmp(text.data() + at + 8, marker.data() + 8, marker.size() - 8) == 0) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

void ZipAnswerCache::Insert(int zip, std::string_view line) {
  auto& slot = slots_[static_cast<std::size_t>(zip)];
  if (slot != 0) return;
  const std::string_view head(head_.get(), head_size_);
  const bool has_head = !head.empty() && line.starts_with(head);
  std::string_view middle = has_head ? line.substr(head.size()) : line;
  // The ending carries the newline; without one the middle does.
  std::uint16_t ending = kNoEnding;
  std::size_t cut = middle.size();
  if (!tail_marker_.empty()) {
    if (const auto marker = LastPlaceOf(middle, tail_marker_);
        marker != std::string_view::npos) {
      cut = marker + tail_marker_.size();
      scratch_.assign(middle.substr(cut)).push_back('\n');
      ending = EndingNumber(scratch_);
    }
  }
  if (ending == kNoEnding) {
    cut = middle.size();
    ending = 0;
  }
  middle = middle.substr(0, cut);
  const bool newline_in_middle = ending == 0;
  const std::size_t size = kEntryHeader + middle.size() + (newline_in_middle ? 1 : 0);
  if (size > kChunkSize) return;
  if (chunk_used_ + size > kChunkSize) {
    if (chunks_.size() >= chunk_limit_) return;  // full: the engine answers the rest
    chunks_.push_back(std::make_unique<char[]>(kChunkSize + kCopySlack));
    chunk_used_ = 0;
  }
  char* entry = chunks_.back().get() + chunk_used_;
  const std::size_t stored = size - kEntryHeader;
  const unsigned char header[kEntryHeader] = {
      static_cast<unsigned char>(stored & 0xFF), static_cast<unsigned char>(stored >> 8),
      static_cast<unsigned char>(ending & 0xFF), static_cast<unsigned char>(ending >> 8),
      static_cast<unsigned char>(has_head ? 1 : 0)};
  std::memcpy(entry, header, kEntryHeader);
  std::memcpy(entry + kEntryHeader, middle.data(), middle.size());
  if (newline_in_middle) entry[size - 1] = '\n';
  slot = static_cast<std::uint32_t>((chunks_.size() - 1) * kChunkSize + chunk_used_ + 1);
  chunk_used_ += size;
}

}  // namespace pelmora::lookup
