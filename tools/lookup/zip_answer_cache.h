// The finished answer lines of five-digit ZIP queries, kept for the rest of a batch run.
//
// The first time a batch meets a five-digit text, the engine answers it and the line it
// gives is kept here; every later line with the same text is answered by one table read
// and a copy. The lines are never built any other way, so a kept answer is byte for byte
// the engine's. Lines of one run share a beginning and repeat their endings (a county
// serves many ZIP codes), so a line is kept as its middle plus a shared ending; the store
// stops growing at a fixed size, after which the engine answers the texts not kept.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmora::lookup {

class ZipAnswerCache {
 public:
  static constexpr int kZipCodes = 100'000;

  // `head`: the text the run's lines usually begin with; `tail_marker`: the text after
  // whose last occurrence a line's shared ending starts (none when empty). Both only
  // save memory; a line is written back as it came whatever they are.
  // The lines take at most `byte_limit` bytes, their shared endings an eighth more.
  ZipAnswerCache(std::string head, std::string tail_marker,
                 std::size_t byte_limit = std::size_t{4} << 20);

  // The ZIP code a line asks for when it is exactly five digits, else -1.
  static int FiveDigits(std::string_view line) {
    if (line.size() != 5) return -1;
    int value = 0;
    for (const char c : line) {
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
    }
    return value;
  }

  bool Has(int zip) const { return slots_[static_cast<std::size_t>(zip)] != 0; }
  // Hints that `zip` is wanted soon: the slot, then (once the slot is at hand) the line.
  // The table is far larger than the processor's nearest caches and read in no order,
  // so a batch asks for several lines ahead to wait for their memory together.
  void PrefetchSlot(int zip) const {
    __builtin_prefetch(&slots_[static_cast<std::size_t>(zip)]);
  }
  void PrefetchLine(int zip) const {
    const std::uint32_t slot = slots_[static_cast<std::size_t>(zip)];
    if (slot != 0) __builtin_prefetch(chunks_[(slot - 1) / kChunkSize].get() + (slot - 1) % kChunkSize);
  }
  // Appends the kept line of `zip`, which Has(), with its newline.
  void AppendTo(int zip, std::string& out) const {
    const std::uint32_t slot = slots_[static_cast<std::size_t>(zip)] - 1;
    const char* entry = chunks_[slot / kChunkSize].get() + slot % kChunkSize;
    const auto* header = reinterpret_cast<const unsigned char*>(entry);
    const std::size_t middle = header[0] | std::size_t{header[1]} << 8;
    const std::size_t ending = header[2] | std::size_t{header[3]} << 8;
    if (header[4] != 0) out += head_;
    out.append(entry + kEntryHeader, middle);
    if (ending != 0) out += endings_[ending];
  }
  // Keeps `line` (without its newline) as the answer of `zip`, unless the store is full.
  void Insert(int zip, std::string_view line);


 private:
  static constexpr std::size_t kChunkSize = std::size_t{1} << 16;
  static constexpr std::size_t kEntryHeader = 5;  // middle length (2), ending (2), head (1)
  static constexpr std::uint16_t kNoEnding = 0xFFFF;
  static constexpr std::size_t kMaxEnding = 256;

  std::uint16_t EndingNumber(std::string_view ending);

  std::string head_;
  std::string tail_marker_;
  std::size_t chunk_limit_;
  std::size_t ending_limit_;
  std::size_t ending_bytes_ = 0;
  std::vector<std::uint32_t> slots_;  // 0: not kept; else chunk * kChunkSize + offset + 1
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunk_used_ = kChunkSize;  // bytes used in the last chunk
  std::deque<std::string> endings_;  // ending 0 is the empty one; each ends in a newline
  std::unordered_map<std::string_view, std::uint16_t> ending_numbers_;  // into endings_
  std::string scratch_;
};

}  // namespace pelmora::lookup
