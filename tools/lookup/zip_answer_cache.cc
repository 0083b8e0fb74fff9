#include "zip_answer_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace pelmora::lookup {
namespace {

std::atomic<std::uint64_t> tables_made{0};

// Entry headers hold their numbers low byte first.
void PutTwoBytes(char* to, std::size_t value) {
  to[0] = static_cast<char>(value & 0xFF);
  to[1] = static_cast<char>(value >> 8);
}

// Appends an entry of `header` and `parts` in one step: the fill encodes tens of
// thousands of them.
template <std::size_t N>
void AppendEntry(std::string& bytes, const char (&header)[N],
                 std::initializer_list<std::string_view> parts) {
  std::size_t size = N;
  for (const std::string_view part : parts) size += part.size();
  const std::size_t start = bytes.size();
  bytes.resize(start + size);
  char* to = bytes.data() + start;
  std::memcpy(to, header, N);
  to += N;
  for (const std::string_view part : parts) {
    std::memcpy(to, part.data(), part.size());
    to += part.size();
  }
}

}  // namespace

ZipAnswerCache::ZipAnswerCache(std::string head, std::string tail_marker,
                               std::size_t byte_limit)
    : id_(++tables_made),
      head_(Padded(head)),
      head_size_(head.size()),
      tail_marker_(std::move(tail_marker)),
      store_limit_(byte_limit),
      ending_limit_(byte_limit / 8),
      slots_(kZipCodes, 0),
      store_(std::make_unique_for_overwrite<char[]>(byte_limit + kCopySlack)),
      // Zeros without a write: a fresh mapping's pages, taken as texts come.
      ending_store_(static_cast<char*>(std::calloc(ending_limit_ + kCopySlack, 1))),
      ending_texts_(std::make_unique_for_overwrite<const char*[]>(kNoEnding)),
      ending_sizes_(std::make_unique_for_overwrite<std::uint16_t[]>(kNoEnding)),
      known_endings_(std::make_unique<std::atomic<std::uint16_t>[]>(kKnownSlots)) {
  std::memset(store_.get() + byte_limit, 0, kCopySlack);
  if (!ending_store_) throw std::bad_alloc();
  ending_texts_[0] = ending_store_.get();
  ending_sizes_[0] = 0;
}

std::unique_ptr<char[]> ZipAnswerCache::Padded(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + kCopySlack);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  return copy;
}

std::uint16_t ZipAnswerCache::NewText(std::string_view text) {
  // Only short texts are shared (a long one is seldom met twice), within the limit.
  if (text.size() > kMaxEnding) return kNoEnding;
  std::size_t at = ending_bytes_.load(std::memory_order_relaxed);
  do {
    if (at + text.size() > ending_limit_) return kNoEnding;
  } while (!ending_bytes_.compare_exchange_weak(at, at + text.size(),
                                                std::memory_order_relaxed));
  const std::size_t number = ending_count_.fetch_add(1, std::memory_order_relaxed);
  if (number >= kNoEnding) return kNoEnding;
  char* const copy = ending_store_.get() + at;
  std::memcpy(copy, text.data(), text.size());
  ending_texts_[number] = copy;
  ending_sizes_[number] = static_cast<std::uint16_t>(text.size());
  return static_cast<std::uint16_t>(number);
}

std::uint16_t ZipAnswerCache::SharedNumber(std::string_view text) {
  std::uint16_t made = kNoEnding;  // a number of this thread's, not yet in a slot
  for (std::size_t i = std::hash<std::string_view>{}(text) % kKnownSlots;;
       i = (i + 1) % kKnownSlots) {
    std::uint16_t slot = known_endings_[i].load(std::memory_order_acquire);
    if (slot == 0) {
      if (known_count_.load(std::memory_order_relaxed) >= kKnownSlots / 2) break;
      if (made == kNoEnding) made = NewText(text);
      if (made == kNoEnding) return kNoEnding;
      if (known_endings_[i].compare_exchange_strong(slot, static_cast<std::uint16_t>(made + 1),
                                                    std::memory_order_acq_rel)) {
        known_count_.fetch_add(1, std::memory_order_relaxed);
        return made;
      }
      // Another thread took the slot first, maybe for the same text; `made` is kept
      // for the next free one.
    }
    if (IsText(slot - 1u, text)) return static_cast<std::uint16_t>(slot - 1u);
  }
  // A text made here and left out of the full index is as good as any other.
  if (made != kNoEnding) return made;
  return EndingNumber(text);
}

std::uint16_t ZipAnswerCache::EndingNumber(std::string_view ending) {
  const std::lock_guard lock(endings_mutex_);
  if (const auto it = ending_numbers_.find(ending); it != ending_numbers_.end()) {
    return it->second;
  }
  const std::uint16_t number = NewText(ending);
  if (number != kNoEnding) {
    ending_numbers_.emplace(std::string_view(ending_texts_[number], ending.size()), number);
  }
  return number;
}

namespace {

// What text.rfind(marker) gives, without a call per place: the places are looked at
// eight at a time from the last, and only one followed by the marker's second byte (or,
// now and then, one next to such a place) is compared further. The second rather than
// the first: the marker starts with a quote, met every few bytes in a JSON line, and goes
// on with a key's first letter.
std::size_t LastPlaceOf(std::string_view text, std::string_view marker) {
  if (std::endian::native != std::endian::little || marker.size() < 8 ||
      marker.size() > text.size()) {
    return text.rfind(marker);
  }
  std::uint64_t head;
  std::memcpy(&head, marker.data(), 8);
  const auto is_at = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return word == head &&
           std::memcmp(text.data() + at + 8, marker.data() + 8, marker.size() - 8) == 0;
  };
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const std::uint64_t second = kOnes * static_cast<unsigned char>(marker[1]);
  // The high bit of every byte of `word` equal to one of `wanted`, and of some just above
  // one.
  const auto equal = [](std::uint64_t word, std::uint64_t wanted) {
    const std::uint64_t x = word ^ wanted;
    return (x - kOnes) & ~x & kHigh;
  };
  std::size_t end = text.size() - marker.size() + 1;  // the places not yet looked at
  for (; end >= 8; end -= 8) {
    std::uint64_t next;  // the bytes after the places end - 8 to end - 1
    std::memcpy(&next, text.data() + end - 7, 8);
    for (std::uint64_t candidates = equal(next, second); candidates != 0;) {
      const int bit = 63 - std::countl_zero(candidates);
      const std::size_t at = end - 8 + static_cast<std::size_t>(bit / 8);
      if (is_at(at)) return at;
      candidates ^= std::uint64_t{1} << bit;
    }
  }
  while (end-- > 0) {
    if (is_at(end)) return end;
  }
  return std::string_view::npos;
}

}  // namespace

void ZipAnswerCache::Encode(int zip, std::string_view line, Batch& batch) {
  // A batch kept for another table knows that table's numbers, not these.
  if (batch.recent_of != id_) {
    batch.recent.fill({});
    batch.recent_piece = {};
    batch.recent_of = id_;
  }
  const std::size_t entries = batch.entries.size();
  EncodeLine(zip, line, batch);
  if (batch.entries.size() > entries) {
    batch.longest_line = std::max(batch.longest_line, line.size() + 1);
  }
}

void ZipAnswerCache::EncodeLine(int zip, std::string_view line, Batch& batch) {
  const std::string_view head(head_.get(), head_size_);
  const bool has_head = !head.empty() && line.starts_with(head);
  std::string_view middle = has_head ? line.substr(head.size()) : line;
  // The ending carries the newline; without one the middle does.
  std::uint16_t ending = kNoEnding;
  if (!tail_marker_.empty()) {
    // Most lines end in one of the recent endings, which begins at its line's last
    // marker and holds no other: then it begins at this line's last marker too, and
    // the search for it is saved. Endings of one run mostly have one size (a JSON
    // line's county is padded) and begin alike, so eight bytes from their middle tell
    // most of them apart before a call compares the rest.
    const auto known = std::find_if(batch.recent.begin(), batch.recent.end(), [&](const auto& r) {
      if (r.first.empty()) return false;
      const std::size_t size = r.first.size() - 1;  // without its newline
      if (size > middle.size()) return false;
      const char* const text = middle.data() + middle.size() - size;
      if (size >= 8) {
        const std::size_t at = (size - 8) / 2;
        std::uint64_t kept;
        std::uint64_t met;
        std::memcpy(&kept, r.first.data() + at, 8);
        std::memcpy(&met, text + at, 8);
        if (kept != met) return false;
      }
      return std::memcmp(r.first.data(), text, size) == 0;
    });
    std::size_t cut = std::string_view::npos;
    if (known != batch.recent.end()) {
      ending = known->second;
      cut = middle.size() - (known->first.size() - 1);
    } else if (const auto marker = LastPlaceOf(middle, tail_marker_);
               marker != std::string_view::npos) {
      cut = marker;
      batch.scratch.assign(middle.substr(cut)).push_back('\n');
      ending = SharedNumber(batch.scratch);
      batch.recent[batch.next_recent++ % batch.recent.size()] = {batch.scratch, ending};
    }
    if (ending != kNoEnding) middle = middle.substr(0, cut);
  }
  if (ending == kNoEnding) ending = 0;
  const bool newline_in_middle = ending == 0;
  if (!newline_in_middle && !piece_.begin.empty() &&
      EncodePiece(zip, has_head, middle, ending, batch)) {
    return;
  }
  const std::size_t stored = middle.size() + (newline_in_middle ? 1 : 0);
  if (stored > kMaxMiddle) return;
  batch.entries.emplace_back(zip, batch.bytes.size());
  char header[kEntryHeader];
  PutTwoBytes(header, stored);
  PutTwoBytes(header + 2, ending);
  header[4] = static_cast<char>(has_head ? 1 : 0);
  AppendEntry(batch.bytes, header, {middle, newline_in_middle ? "\n" : ""});
}

bool ZipAnswerCache::EncodePiece(int zip, bool has_head, std::string_view middle,
                                 std::uint16_t ending, Batch& batch) {
  const std::size_t begin = middle.find(piece_.begin);
  if (begin == std::string_view::npos) return false;
  std::uint16_t number = kNoEnding;
  std::size_t after = 0;  // the end of the piece
  // A recent piece found where this one begins is this one: its end text is first met
  // at its end, so the search for it would stop there too.
  const auto& [recent, recent_number] = batch.recent_piece;
  if (!recent.empty() && middle.substr(begin).starts_with(recent)) {
    after = begin + recent.size();
    number = recent_number;
  } else {
    const std::size_t end = middle.find(piece_.end, begin + piece_.begin.size());
    if (end == std::string_view::npos) return false;
    after = end + piece_.end.size();
  }
  const std::string_view shared = middle.substr(begin, after - begin);
  const std::size_t stored = middle.size() - shared.size();
  if (begin > 0xFFFF || stored > kMaxMiddle) return false;
  if (number == kNoEnding) {
    number = SharedNumber(shared);
    if (number == kNoEnding) return false;
    batch.recent_piece = {std::string(shared), number};
  }
  batch.entries.emplace_back(zip, batch.bytes.size());
  char header[kPieceHeader];
  PutTwoBytes(header, stored);
  PutTwoBytes(header + 2, ending);
  header[4] = static_cast<char>((has_head ? 1 : 0) | 2);
  PutTwoBytes(header + 5, number);
  PutTwoBytes(header + 7, begin);
  AppendEntry(batch.bytes, header, {middle.substr(0, begin), middle.substr(after)});
  return true;
}

void ZipAnswerCache::Keep(Batch& batch) {
  const std::size_t size = batch.bytes.size();
  // Room is taken for the whole batch at once; a batch that does not fit is not kept,
  // and nothing is kept after it: the engine answers the rest.
  const std::size_t at = size == 0 ? 0 : store_used_.fetch_add(size);
  if (size > 0 && at + size <= store_limit_) {
    std::memcpy(store_.get() + at, batch.bytes.data(), size);
    for (const auto& [zip, start] : batch.entries) {
      auto& slot = slots_[static_cast<std::size_t>(zip)];
      if (slot == 0) slot = static_cast<std::uint32_t>(at + start + 1);
    }
    std::size_t longest = longest_line_.load(std::memory_order_relaxed);
    while (batch.longest_line > longest &&
           !longest_line_.compare_exchange_weak(longest, batch.longest_line,
                                                std::memory_order_relaxed)) {
    }
  }
  batch.bytes.clear();
  batch.entries.clear();
  batch.longest_line = 0;
}

void ZipAnswerCache::Insert(int zip, std::string_view line) {
  if (Has(zip)) return;
  Encode(zip, line, single_);
  Keep(single_);
}

}  // namespace pelmora::lookup
