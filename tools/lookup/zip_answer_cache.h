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
#include <cstring>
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
  // Bytes of the kept line of `zip`, which Has(), with its newline.
  std::size_t LineSize(int zip) const {
    const Header header = HeaderOf(Entry(zip));
    return (header.head ? head_size_ : 0) + header.middle + ending_sizes_[header.ending];
  }
  // Copies the kept line of `zip`, which Has(), with its newline, to `dest`, which has
  // room for LineSize(zip) + kCopySlack bytes; returns the end of the line there. The
  // copy goes in blocks that may write past the line's end, as far as the slack.
  static constexpr std::size_t kCopySlack = 32;
  char* CopyTo(int zip, char* dest) const {
    const char* entry = Entry(zip);
    const Header header = HeaderOf(entry);
    if (header.head) dest = CopyBlocks(dest, head_.get(), head_size_);
    dest = CopyBlocks(dest, entry + kEntryHeader, header.middle);
    return CopyBlocks(dest, ending_texts_[header.ending], ending_sizes_[header.ending]);
  }
  // Keeps `line` (without its newline) as the answer of `zip`, unless the store is full.
  void Insert(int zip, std::string_view line);


 private:
  static constexpr std::size_t kChunkSize = std::size_t{1} << 16;
  static constexpr std::size_t kEntryHeader = 5;  // middle length (2), ending (2), head (1)
  static constexpr std::uint16_t kNoEnding = 0xFFFF;
  static constexpr std::size_t kMaxEnding = 256;

  struct Header {
    std::size_t middle;
    std::size_t ending;
    bool head;
  };
  const char* Entry(int zip) const {
    const std::uint32_t slot = slots_[static_cast<std::size_t>(zip)] - 1;
    return chunks_[slot / kChunkSize].get() + slot % kChunkSize;
  }
  static Header HeaderOf(const char* entry) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry);
    return {bytes[0] | std::size_t{bytes[1]} << 8, bytes[2] | std::size_t{bytes[3]} << 8,
            bytes[4] != 0};
  }
  // Every text copied from has kCopySlack readable bytes after it.
  static char* CopyBlocks(char* dest, const char* from, std::size_t size) {
    for (std::size_t i = 0; i < size; i += kCopySlack) {
      std::memcpy(dest + i, from + i, kCopySlack);
    }
    return dest + size;
  }
  // A copy of `text` with kCopySlack bytes after it.
  static std::unique_ptr<char[]> Padded(std::string_view text);

  std::uint16_t EndingNumber(std::string_view ending);

  std::unique_ptr<char[]> head_;
  std::size_t head_size_;
  std::string tail_marker_;
  std::size_t chunk_limit_;
  std::size_t ending_limit_;
  std::size_t ending_bytes_ = 0;
  std::vector<std::uint32_t> slots_;  // 0: not kept; else chunk * kChunkSize + offset + 1
  std::vector<std::unique_ptr<char[]>> chunks_;  // each kChunkSize + kCopySlack bytes
  std::size_t chunk_used_ = kChunkSize;  // bytes used in the last chunk
  // Ending 0 is the empty one; each other ends in a newline.
  std::vector<std::unique_ptr<char[]>> endings_;
  std::vector<const char*> ending_texts_;
  std::vector<std::size_t> ending_sizes_;
  std::unordered_map<std::string_view, std::uint16_t> ending_numbers_;  // into endings_
  std::string scratch_;
};

}  // namespace pelmora::lookup
