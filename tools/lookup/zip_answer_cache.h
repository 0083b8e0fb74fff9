// The finished answer lines of five-digit ZIP queries, kept for the rest of a batch run.
//
// The first time a batch meets a five-digit text, the engine answers it and the line it
// gives is kept here; every later line with the same text is answered by one table read
// and a copy. The lines are never built any other way, so a kept answer is byte for byte
// the engine's. Lines of one run share a beginning and repeat their endings (a county
// serves many ZIP codes), so a line is kept as its middle plus a shared ending, and a
// JSON line's middle with its state part shared too; the store stops growing at a fixed
// size, after which the engine answers the texts not kept.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelmora::lookup {

class ZipAnswerCache {
 public:
  static constexpr int kZipCodes = 100'000;

  // `head`: the text the run's lines usually begin with; `tail_marker`: the text at
  // whose last occurrence a line's shared ending starts (none when empty). Both only
  // save memory; a line is written back as it came whatever they are.
  // The lines take at most `byte_limit` bytes, their shared endings an eighth more.
  ZipAnswerCache(std::string head, std::string tail_marker,
                 std::size_t byte_limit = std::size_t{4} << 20);

  // A text of a line's middle shared like its ending, from the first `begin` to the end
  // of the first `end` after that: in a JSON line, `", "state": "IL", "zip": "` and the
  // like, met in thousands of lines.
  struct SharedPiece {
    std::string begin;
    std::string end;
  };
  void ShareMiddlePiece(SharedPiece piece) { piece_ = std::move(piece); }

  // The ZIP code a line asks for when it is exactly five digits, else -1.
  // The first four digits are read and checked as one word: a batch asks this of
  // every line.
  static int FiveDigits(std::string_view line) {
    if (line.size() != 5) return -1;
    std::uint32_t word;
    std::memcpy(&word, line.data(), 4);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    // A byte from '0' to '9' has its high bit clear in itself, in itself less '0' (no
    // borrow) and in itself plus 0x46 (no carry past 0x7F); a byte below 0x80 cannot
    // carry into the next one, and a borrow only comes from a byte that fails.
    constexpr std::uint32_t kZeros = 0x30303030;
    if (((word | (word - kZeros) | (word + 0x46464646)) & 0x80808080) != 0) return -1;
    const char last = line[4];
    if (last < '0' || last > '9') return -1;
    word -= kZeros;  // the digits, the first in the lowest byte
    word = (word * 10 + (word >> 8)) & 0x00FF00FF;  // two two-digit numbers
    const int first_four = static_cast<int>((word * 100 + (word >> 16)) & 0xFFFF);
    return first_four * 10 + (last - '0');
  }

  bool Has(int zip) const { return slots_[static_cast<std::size_t>(zip)] != 0; }
  // Hints that `zip` is wanted soon: the slot, then (once the slot is at hand, with
  // AskForEntry) the line.
  // The table is far larger than the processor's nearest caches and read in no order,
  // so a batch asks for several lines ahead to wait for their memory together.
  void PrefetchSlot(int zip) const {
    __builtin_prefetch(&slots_[static_cast<std::size_t>(zip)]);
  }
  // The kept entry of `zip`, for CopyEntryTo, or nullptr when there is none; its memory
  // is asked for, with the line after it that the one-block copy of a short line reads.
  // An entry stays where it is for the table's life.
  const char* AskForEntry(int zip) const {
    const std::uint32_t slot = slots_[static_cast<std::size_t>(zip)];
    if (slot == 0) return nullptr;
    const char* entry = store_.get() + slot - 1;
    __builtin_prefetch(entry);
    __builtin_prefetch(entry + kEntryHeader + kCopySlack - 1);
    return entry;
  }
  // Bytes of the kept line of `zip`, which Has(), with its newline.
  std::size_t LineSize(int zip) const {
    const char* entry = Entry(zip);
    const Header header = HeaderOf(entry);
    std::size_t size =
        (header.head ? head_size_ : 0) + header.middle + ending_sizes_[header.ending];
    if (header.piece) size += ending_sizes_[PieceOf(entry).number];
    return size;
  }
  // Bytes of the longest line kept, with its newline: room for a run of kept lines is
  // asked for once, not line by line.
  std::size_t LongestLine() const { return longest_line_.load(std::memory_order_relaxed); }
  // Copies the kept line of `zip`, which Has(), with its newline, to `dest`, which has
  // room for LineSize(zip) + kCopySlack bytes; returns the end of the line there. The
  // copy goes in blocks that may write past the line's end, as far as the slack.
  static constexpr std::size_t kCopySlack = 64;
  char* CopyTo(int zip, char* dest) const { return CopyEntryTo(Entry(zip), dest); }
  char* CopyEntryTo(const char* entry, char* dest) const {
    const Header header = HeaderOf(entry);
    if (header.head) dest = CopyBlocks(dest, head_.get(), head_size_);
    if (header.piece) {
      const Piece piece = PieceOf(entry);
      const char* text = entry + kPieceHeader;
      dest = CopyBlocks(dest, text, piece.before);
      dest = CopyBlocks(dest, ending_texts_[piece.number], ending_sizes_[piece.number]);
      dest = CopyBlocks(dest, text + piece.before, header.middle - piece.before);
    } else {
      dest = CopyWhole(dest, entry + kEntryHeader, header.middle);
    }
    if (header.ending == 0) return dest;  // a line kept whole, newline and all
    return CopyBlocks(dest, ending_texts_[header.ending], ending_sizes_[header.ending]);
  }

  // Keeps `line` (without its newline) as the answer of `zip`, unless the store is full.
  void Insert(int zip, std::string_view line);

  // Lines gathered on one thread, to be kept together: threads that fill the table side
  // by side encode their lines apart and only take their room in the store together.
  class Batch {
   private:
    friend class ZipAnswerCache;
    std::string bytes;                                 // the entries, one after another
    std::vector<std::pair<int, std::size_t>> entries;  // each code and its entry's start
    std::string scratch;
    std::size_t longest_line = 0;  // of the entries, with its newline
    // The last endings met, with their numbers: codes side by side often share one, and
    // the table of all endings is shared by the threads.
    std::array<std::pair<std::string, std::uint16_t>, 4> recent;
    std::size_t next_recent = 0;
    // The last middle piece, with its number: an SCF's codes mostly share their state
    // part.
    std::pair<std::string, std::uint16_t> recent_piece;
    std::uint64_t recent_of = 0;  // the table whose numbers they are
  };
  // Adds `line` as the answer of `zip` to `batch`; safe on several threads at once.
  void Encode(int zip, std::string_view line, Batch& batch);
  // Keeps the lines of `batch` and empties it; safe on several threads at once when no
  // two batches hold the same code and nothing reads the table meanwhile.
  void Keep(Batch& batch);

 private:
  // Middle length (2), ending (2), flags (1: head, piece); with a piece, its number (2)
  // and the middle's bytes before it (2).
  static constexpr std::size_t kEntryHeader = 5;
  static constexpr std::size_t kPieceHeader = 9;
  static constexpr std::size_t kMaxMiddle = 0xFFFF;
  static constexpr std::uint16_t kNoEnding = 0xFFFF;
  static constexpr std::size_t kMaxEnding = 256;

  struct Header {
    std::size_t middle;
    std::size_t ending;
    bool head;
    bool piece;
  };
  struct Piece {
    std::size_t number;
    std::size_t before;
  };
  const char* Entry(int zip) const {
    return store_.get() + slots_[static_cast<std::size_t>(zip)] - 1;
  }
  static Header HeaderOf(const char* entry) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry);
    return {bytes[0] | std::size_t{bytes[1]} << 8, bytes[2] | std::size_t{bytes[3]} << 8,
            (bytes[4] & 1) != 0, (bytes[4] & 2) != 0};
  }
  static Piece PieceOf(const char* entry) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry);
    return {bytes[5] | std::size_t{bytes[6]} << 8, bytes[7] | std::size_t{bytes[8]} << 8};
  }
  // Every text copied from has kCopySlack readable bytes after it.
  static constexpr std::size_t kBlock = 32;
  // The first block goes whatever the size, even none: most texts fit in it, and a copy
  // that may take no block costs a test more on every line.
  static char* CopyBlocks(char* dest, const char* from, std::size_t size) {
    std::memcpy(dest, from, kBlock);
    for (std::size_t i = kBlock; i < size; i += kBlock) std::memcpy(dest + i, from + i, kBlock);
    return dest + size;
  }
  // A text of up to kCopySlack bytes in one copy of that size. Lines read in no order
  // differ in length from one to the next, and a loop over their blocks would end at a
  // count the processor guesses wrong every few lines; this costs a few bytes more.
  static char* CopyWhole(char* dest, const char* from, std::size_t size) {
    if (size > kCopySlack) [[unlikely]] return CopyBlocks(dest, from, size);
    std::memcpy(dest, from, kCopySlack);
    return dest + size;
  }
  // A copy of `text` with kCopySlack bytes after it.
  static std::unique_ptr<char[]> Padded(std::string_view text);

  // A shared text (an ending with its newline, or a piece of a middle) put in the
  // store under a new number; kNoEnding when it may not be shared or there is no room.
  // Its number is not yet known to any other thread.
  std::uint16_t NewText(std::string_view text);
  // The number of a shared text beyond what the index holds, made if it is new; under
  // the lock.
  std::uint16_t EndingNumber(std::string_view ending);
  // Encode's work, after the batch is made ready for this table.
  void EncodeLine(int zip, std::string_view line, Batch& batch);
  // Keeps `middle` with the piece shared, if it is found and may be shared.
  bool EncodePiece(int zip, bool has_head, std::string_view middle, std::uint16_t ending,
                   Batch& batch);
  // The number of a shared text, made if it is new; kNoEnding if it is not shared.
  // Without a lock while the index has room: threads filling the table side by side
  // meet a new text every few dozen nanoseconds at first.
  std::uint16_t SharedNumber(std::string_view text);
  bool IsText(std::size_t number, std::string_view text) const {
    return ending_sizes_[number] == text.size() &&
           std::memcmp(ending_texts_[number], text.data(), text.size()) == 0;
  }

  const std::uint64_t id_;  // one of its own for every table made, never used again
  std::unique_ptr<char[]> head_;
  std::size_t head_size_;
  std::string tail_marker_;
  SharedPiece piece_;  // none when `begin` is empty
  std::size_t store_limit_;
  std::size_t ending_limit_;
  std::vector<std::uint32_t> slots_;  // 0: not kept; else the entry's offset in store_ + 1
  // The entries, one after another, with kCopySlack bytes after the last; its pages are
  // only taken as they are written.
  std::unique_ptr<char[]> store_;
  std::atomic<std::size_t> store_used_{0};
  std::atomic<std::size_t> longest_line_{0};
  // Ending 0 is the empty one; each other ends in a newline. An ending's text and size
  // are set before its number is known to any other thread, and never change.
  // The texts side by side, so that the few thousand a run copies from all the time
  // take few cache lines; each text's kCopySlack bytes are those after it, zeros past
  // the last. Its pages are only taken as they are written.
  struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char[], FreeBytes> ending_store_;
  std::atomic<std::size_t> ending_bytes_{0};
  std::atomic<std::size_t> ending_count_{1};
  std::unique_ptr<const char*[]> ending_texts_;    // kNoEnding of them
  std::unique_ptr<std::uint16_t[]> ending_sizes_;  // kNoEnding of them
  // The first texts by a hash of their text: open addressing, a slot holding a text's
  // number + 1 (0: free), set once. Filled about half at most, so that a search soon
  // meets a free slot.
  static constexpr std::size_t kKnownSlots = 8192;
  std::unique_ptr<std::atomic<std::uint16_t>[]> known_endings_;
  std::atomic<std::size_t> known_count_{0};
  // The texts after those, under the lock.
  std::mutex endings_mutex_;
  std::unordered_map<std::string_view, std::uint16_t> ending_numbers_;  // into ending_store_
  Batch single_;  // Insert's
};

}  // namespace pelmora::lookup
