#include "batch_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "data/text_util.h"
#include "data/zip_lookup.h"
#include "pace_choice.h"
#include "work_pool.h"
#include "zip_answer_cache.h"

namespace pelmora::lookup {
namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;
// The page cache takes large writes for less per byte: 1 MiB writes cost about a tenth
// less than 256 KiB ones here.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
constexpr std::string_view kLineTooLong = "line too long";

// A ZIP text, or a City box text and a State box text split by the first tab. A line
// that leaves a box blank asks nothing.
bool AsksNothing(std::string_view line) {
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos) return TrimBlanks(line).empty();
  return TrimBlanks(line.substr(0, tab)).empty() || TrimBlanks(line.substr(tab + 1)).empty();
}

Query QueryOfLine(std::string_view line) {
  Query query;
  if (const auto tab = line.find('\t'); tab != std::string_view::npos) {
    query.kind = Query::Kind::kCity;
    query.city_text = line.substr(0, tab);
    query.state_text = line.substr(tab + 1);
  } else {
    query.zip_text = line;
  }
  return query;
}

// Answers on their way out. A kept answer is copied in blocks that may run a little
// past its end, so the buffer hands out room with that much to spare.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t capacity) { Grow(capacity); }

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  OutputBuffer& operator+=(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  OutputBuffer& operator+=(char c) {
    *Room(1) = c;
    ++size_;
    return *this;
  }
  // Where `n` more bytes go, with ZipAnswerCache::kCopySlack more after them; Commit
  // says where they ended.
  char* Room(std::size_t n) {
    if (capacity_ - size_ < n + ZipAnswerCache::kCopySlack) Grow(size_ + n);
    return data_.get() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  // Room for `n` bytes in all, taken at once: a buffer grown step by step leaves the
  // smaller ones it had in the heap, their pages written.
  void Reserve(std::size_t n) {
    if (capacity_ < n + ZipAnswerCache::kCopySlack) Grow(n);
  }

 private:
  void Grow(std::size_t wanted) {
    const std::size_t capacity = std::max(wanted + ZipAnswerCache::kCopySlack, 2 * capacity_);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One run of lines answered in order, on whichever thread: its answers, and the engine's
// answers to five-digit lines met on the way, for the table to keep afterwards.
// Each slice on a cache line of its own: threads write their slice's sizes all the time.
struct alignas(64) Slice {
  struct Met {
    int zip;
    std::size_t begin;  // the answer in `out`, without its newline
    std::size_t end;
  };

  std::string_view lines;  // whole lines, each ending in a newline
  OutputBuffer out{std::size_t{64} << 10};
  std::string answer;  // an engine answer on its way
  std::vector<Met> met;
  std::size_t zip_lookups = 0;  // five-digit lines the engine answered
};

class BatchRun {
 public:
  BatchRun(const Lookup& lookup, const BatchOptions& options, ByteSink& sink)
      : lookup_(lookup),
        options_(options),
        sink_(sink),
        pool_(options.threads),
        // A JSON line shares its opening and, with others of its area code and county,
        // its ending; a tab-separated line is short enough to keep whole and copy in one
        // piece.
        cache_(options.json ? "{\"search\": \"zip\", \"city\": \"" : "",
               options.json ? "\", \"area_code\": \"" : ""),
        slices_(pool_.threads() > 1 ? 2 * std::size_t{pool_.threads()} : 0),
        ahead_(options.json && pool_.threads() > 1 ? slices_.size() : 0) {
    main_.out.Room(kFlushSize + (std::size_t{64} << 10));
    // A JSON line's state part repeats across thousands of lines.
    if (options.json) cache_.ShareMiddlePiece({"\", \"state\": \"", "\"zip\": \""});
    answer_slice_ = [this](std::size_t i) { AnswerInOrder(slices_[i], false); };
    answer_ahead_ = [this](std::size_t i) { AnswerInOrder(ahead_[i], false); };
  }

  // Answers the complete lines of `block`, each ending in a newline.
  bool Block(std::string_view block);
  // Answers one line that has no newline after it (the last one of the input).
  bool LastLine(std::string_view line) {
    if (!WriteWaiting()) return false;
    line = WithoutLineEnd(line);
    if (const int zip = ZipAnswerCache::FiveDigits(line); zip >= 0 && cache_.Has(zip)) {
      AppendKept(zip, main_.out);
    } else {
      AnswerLine(line, main_, true);
    }
    return Flush();
  }
  // Answers a line that is cut off for its length.
  bool LineTooLong() {
    if (!WriteWaiting()) return false;
    AppendError(kLineTooLong, main_.out);
    main_.out += '\n';
    return FlushIfFull();
  }
  bool Flush() {
    if (!WriteWaiting()) return false;
    if (main_.out.empty()) return true;
    const bool written = sink_.Write(main_.out.view());
    main_.out.clear();
    return written;
  }

 private:
  static std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  bool FlushIfFull() { return main_.out.size() < kFlushSize || Flush(); }

  void AppendError(std::string_view message, OutputBuffer& out) const {
    if (options_.json) {
      out += FormatJsonError(message);
    } else {
      out += "error: ";
      out += message;
    }
  }

  // An answer as this run writes it, without its newline.
  void AppendAnswer(Query::Kind kind, const LookupResult& result,
                    std::span<const std::string> matches, std::string& out) const {
    if (!options_.json) {
      AppendTabbed(out, result);
    } else if (result.found()) {
      AppendJson(out, kind, result, matches);
    } else {
      out += FormatJsonError(MessageFor(result.status));
    }
  }

  void AppendKept(int zip, OutputBuffer& out) const {
    out.Commit(cache_.CopyTo(zip, out.Room(cache_.LineSize(zip))));
  }

  // Answers, with its newline, a line (without its line end) whose answer is not kept.
  // The engine's answer to a five-digit text is kept at once or, on a helper thread,
  // noted for the table to keep after the piece.
  void AnswerLine(std::string_view line, Slice& slice, bool keep_now) {
    if (line.size() > kMaxLineLength) {
      AppendError(kLineTooLong, slice.out);
    } else if (AsksNothing(line)) {
      if (options_.json) slice.out += "null";  // one JSON value per line
    } else {
      const Answer answer =
          lookup_.Run(QueryOfLine(line), options_.json ? options_.matches : 0);
      slice.answer.clear();
      AppendAnswer(answer.kind, answer.result, answer.matches, slice.answer);
      if (const int zip = ZipAnswerCache::FiveDigits(line); zip >= 0) {
        ++slice.zip_lookups;
        if (keep_now) {
          cache_.Insert(zip, slice.answer);
        } else {
          slice.met.push_back({zip, slice.out.size(), slice.out.size() + slice.answer.size()});
        }
      }
      slice.out += slice.answer;
    }
    slice.out += '\n';
  }

  // Whether to ask the engine for every five-digit text now: a run that has needed many
  // ZIP answers will need most of the data set's, and asked for all at once, an SCF at a
  // time, they cost a fraction of asking one by one as lines come. Answers with match
  // lines are too large to hold many of them.
  bool MayFillTable() const { return !filled_ && !(options_.json && options_.matches > 0); }
  bool ShouldFillTable() const { return MayFillTable() && main_.zip_lookups >= kFillAfter; }
  void FillTable();
  // Fills the table now when `lines` would take the run past kFillAfter engine answers.
  void FillTableIfDue(std::string_view lines);
  void FillScf(std::size_t scf);
  // Answers the lines of `slice` one after another on this thread; the main slice
  // writes as it goes, keeps engine answers at once and fills the table when due.
  bool AnswerInOrder(Slice& slice, bool main);
  // Answers a piece of a block in slices side by side on all threads, then writes the
  // answers in order; a piece of kept JSON lines goes to AnswerAhead. A kept piece may
  // go to this thread alone instead (PaceChoice).
  bool AnswerPiece(std::string_view piece);
  // Kept JSON lines with threads: the threads answer a piece while this thread writes
  // the piece before, whose answers wait in `slices_` for the next piece or for
  // WriteWaiting. `alone`: this thread answers the piece after the write, in the same
  // slices (their buffers have the room already).
  bool AnswerAhead(std::string_view piece, bool alone);
  // Writes this thread's answers and then the waiting piece's, and keeps the engine
  // answers it met. Only while no piece is being answered.
  bool WriteWaiting();
  // Cuts `piece` into runs of whole lines, one per slice but none much shorter than
  // `least_bytes`, and at least one; returns how many.
  static std::size_t CutSlices(std::string_view piece, std::vector<Slice>& slices,
                               std::size_t least_bytes);
  // Writes this thread's answers, then those of the first `count` slices.
  bool WriteSlices(std::size_t count);
  // Keeps the engine answers the first `count` slices met, and empties them.
  void DoneWithSlices(std::size_t count);

  const Lookup& lookup_;
  const BatchOptions& options_;
  ByteSink& sink_;
  WorkPool pool_;
  ZipAnswerCache cache_;
  Slice main_;                  // the lines answered on this thread, and the run's counts
  std::vector<Slice> slices_;   // a piece's slices, with threads
  std::function<void(std::size_t)> answer_slice_;
  std::vector<std::string_view> parts_;  // a piece's answers, as written
  // With threads and JSON: the slices of the piece answered while `slices_` leaves; as
  // many as there, since the two change places after every piece.
  std::vector<Slice> ahead_;
  std::function<void(std::size_t)> answer_ahead_;
  std::size_t waiting_ = 0;  // slices of `slices_` whose answers wait to be written
  // Pieces of kept lines (five-digit lines whose answers are all in the table) go to
  // the threads or to this thread alone, whichever took less time lately. A short piece
  // (the end of the input) goes to few threads or none, and is not timed.
  PaceChoice pace_;
  static constexpr std::size_t kTimedPiece = std::size_t{8} << 10;
  std::size_t last_piece_size_ = 0;

  // The table filled ahead, one three-digit SCF at a time on each thread. A text already
  // kept is asked again (the table is not read while threads keep answers in it).
  static constexpr std::size_t kFillAfter = 1024;  // engine answers to five-digit lines
  bool filled_ = false;
};

void BatchRun::FillScf(std::size_t scf) {
  // Each thread encodes the answers of one SCF, then keeps them in the table at once.
  thread_local std::string answer;
  thread_local ZipAnswerCache::Batch batch;
  LookupEveryZipOfScf(lookup_.files(), lookup_.states(), static_cast<int>(scf),
                      [&](int zip, const ZipLookupResult& result) {
                        // Failures stay for the lines that ask them.
                        if (!result.found()) return;
                        answer.clear();
                        AppendAnswer(Query::Kind::kZip, result, {}, answer);
                        cache_.Encode(zip, answer, batch);
                      });
  cache_.Keep(batch);
}

void BatchRun::FillTable() {
  filled_ = true;
  const std::function<void(std::size_t)> fill_scf = [this](std::size_t scf) { FillScf(scf); };
  pool_.ForEach(1000, fill_scf);
}

void BatchRun::FillTableIfDue(std::string_view lines) {
  // The lines that show a large run are answered from the filled table already.
  if (!MayFillTable()) return;
  std::size_t asked = 0;
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    const int zip = ZipAnswerCache::FiveDigits(WithoutLineEnd(lines.substr(start, end - start)));
    if (zip >= 0 && !cache_.Has(zip)) ++asked;
    start = end + 1;
  }
  if (main_.zip_lookups + asked >= kFillAfter) FillTable();
}

// The end of the first piece of `lines`: whole lines, at least `bytes` of them unless
// `lines` is shorter.
std::size_t PieceEnd(std::string_view lines, std::size_t bytes) {
  return lines.size() <= bytes ? lines.size() : lines.find('\n', bytes - 1) + 1;
}

bool BatchRun::Block(std::string_view block) {
  if (slices_.empty()) {
    main_.lines = block;
    FillTableIfDue(block);
    return AnswerInOrder(main_, true);
  }
  // Pieces bound the answers held at once: a JSON answer is longer than a tab-separated
  // one, and one with match lines far longer.
  const std::size_t piece_bytes = !options_.json ? std::size_t{256} << 10
                                  : options_.matches > 0 ? std::size_t{1} << 10
                                                         : std::size_t{24} << 10;
  while (!block.empty()) {
    const std::size_t end = PieceEnd(block, piece_bytes);
    if (!AnswerPiece(block.substr(0, end))) return false;
    block.remove_prefix(end);
  }
  return true;
}

// Whether every line of `lines` is five characters (and a carriage return, maybe): once
// the table is filled, each is a table read and a copy.
bool OnlyZipLines(std::string_view lines) {
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = start + 5;
    if (end >= lines.size()) return false;
    if (lines[end] == '\r') ++end;
    if (end >= lines.size() || lines[end] != '\n') return false;
    start = end + 1;
  }
  return true;
}

std::size_t BatchRun::CutSlices(std::string_view piece, std::vector<Slice>& slices,
                                std::size_t least_bytes) {
  const std::size_t count = std::min(slices.size(), piece.size() / least_bytes);
  if (count <= 1) {
    slices[0].lines = piece;
    return 1;
  }
  for (std::size_t i = 0, from = 0; i < count; ++i) {
    std::size_t to = piece.size();
    if (i + 1 < count) {
      to = std::max(from, piece.size() * (i + 1) / count);
      if (to > from) to = piece.find('\n', to - 1) + 1;
    }
    slices[i].lines = piece.substr(from, to - from);
    from = to;
  }
  return count;
}

bool BatchRun::WriteSlices(std::size_t count) {
  parts_.clear();
  parts_.push_back(main_.out.view());
  for (std::size_t i = 0; i < count; ++i) parts_.push_back(slices_[i].out.view());
  const bool written = sink_.WriteParts(parts_);
  main_.out.clear();
  return written;
}

void BatchRun::DoneWithSlices(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    Slice& slice = slices_[i];
    for (const Slice::Met& met : slice.met) {
      cache_.Insert(met.zip, slice.out.view().substr(met.begin, met.end - met.begin));
    }
    main_.zip_lookups += slice.zip_lookups;
    slice.met.clear();
    slice.zip_lookups = 0;
    slice.out.clear();
  }
}

bool BatchRun::WriteWaiting() {
  if (waiting_ == 0) return true;
  const bool written = WriteSlices(waiting_);
  DoneWithSlices(waiting_);
  waiting_ = 0;
  return written;
}

bool BatchRun::AnswerAhead(std::string_view piece, bool alone) {
  // The piece before is written in one call meanwhile. This thread's writes bound the
  // run, and the larger a write the less it costs per byte: a million JSON lines took
  // 10-15 ms less in writes of 660 KB than of 165 KB. A few threads answer a piece in
  // less time than this one takes to write one, and each thread given a part of it
  // watches for the next piece meanwhile: cut for all 15 threads of 15 processors, the
  // pieces left them taking turns with this one. Six parts took 0.8-0.9 of the time.
  constexpr std::size_t kSliceBytes = std::size_t{4} << 10;
  const std::size_t count = CutSlices(piece, ahead_, kSliceBytes);
  // Every line is at least five digits and a newline. A part answered alone goes into
  // these buffers too, not into this thread's, which would grow to the flush size.
  for (std::size_t i = 0; i < count; ++i) {
    ahead_[i].out.Reserve(ahead_[i].lines.size() / 6 * cache_.LongestLine());
  }
  if (!alone) pool_.Start(count, answer_ahead_);
  const bool written = WriteSlices(waiting_);
  if (alone) {
    for (std::size_t i = 0; i < count; ++i) answer_ahead_(i);
  } else {
    pool_.Wait();
  }
  // The threads read the table meanwhile, so engine answers are kept only now.
  DoneWithSlices(waiting_);
  std::swap(slices_, ahead_);
  waiting_ = count;
  return written;
}

bool BatchRun::AnswerPiece(std::string_view piece) {
  FillTableIfDue(piece);
  const bool kept = filled_ && OnlyZipLines(piece);
  const PaceChoice::Way way = kept ? pace_.Next() : PaceChoice::Way{false, false};
  const bool alone = way.alone;
  const auto started = std::chrono::steady_clock::now();
  bool written = true;
  if (kept && !ahead_.empty()) {
    // Kept JSON lines are bound by writing them, which only this thread does.
    written = AnswerAhead(piece, alone);
  } else {
    if (!WriteWaiting()) return false;
    // A slice should hold work enough to be worth handing to a thread.
    constexpr std::size_t kSliceBytes = std::size_t{2} << 10;
    const std::size_t count = CutSlices(piece, slices_, kSliceBytes);
    if (count == 1) {
      main_.lines = piece;
      return AnswerInOrder(main_, true);
    }
    // Alone, in the same slices: their buffers have the room already.
    if (alone) {
      for (std::size_t i = 0; i < count; ++i) answer_slice_(i);
    } else {
      pool_.ForEach(count, answer_slice_);
    }
    written = WriteSlices(count);
    DoneWithSlices(count);
  }
  // With JSON the time of a piece is mostly that of writing the piece before, so only a
  // piece of about the size of the one before it is timed (not the end of a block).
  const std::size_t size_before = std::exchange(last_piece_size_, piece.size());
  const std::size_t size_change =
      std::max(size_before, piece.size()) - std::min(size_before, piece.size());
  if (way.timed && piece.size() >= kTimedPiece && size_change <= piece.size() / 8) {
    const std::chrono::duration<double, std::nano> taken =
        std::chrono::steady_clock::now() - started;
    pace_.Note(alone, taken.count() / static_cast<double>(piece.size()));
  }
  return written;
}

bool BatchRun::AnswerInOrder(Slice& slice, bool main) {
  // The table is far larger than the processor's nearest caches and read in no order, so
  // lines go through three steps a group apart: read, with their slot asked for; their
  // kept line asked for; answered. Each step's memory has a group's time to arrive.
  constexpr std::size_t kGroup = 16;
  struct Group {
    std::array<std::string_view, kGroup> lines;
    std::array<int, kGroup> zips;  // -1: not a five-digit text
    std::array<const char*, kGroup> kept;  // the kept answers, once asked for
    std::size_t size = 0;
  };
  std::array<Group, 3> ring;
  const std::string_view block = slice.lines;
  std::size_t start = 0;
  auto read_group = [&](Group& group) {
    group.size = 0;
    for (; group.size < kGroup && start < block.size(); ++group.size) {
      // Most lines are five digits and a newline.
      std::size_t end = start + 5;
      int zip = end < block.size() && block[end] == '\n'
                    ? ZipAnswerCache::FiveDigits(block.substr(start, 5))
                    : -1;
      if (zip < 0) end = block.find('\n', start);
      const std::string_view line = WithoutLineEnd(block.substr(start, end - start));
      start = end + 1;
      if (zip < 0) zip = ZipAnswerCache::FiveDigits(line);
      if (zip >= 0) cache_.PrefetchSlot(zip);
      group.lines[group.size] = line;
      group.zips[group.size] = zip;
    }
  };
  std::size_t read = 0;
  std::size_t asked = 0;
  std::size_t answered = 0;
  while (answered < read || start < block.size()) {
    if (main && ShouldFillTable()) FillTable();
    const bool more = start < block.size();
    if (more) read_group(ring[read++ % ring.size()]);
    if (asked + 1 < read || (!more && asked < read)) {
      Group& group = ring[asked++ % ring.size()];
      for (std::size_t i = 0; i < group.size; ++i) {
        group.kept[i] = group.zips[i] >= 0 ? cache_.AskForEntry(group.zips[i]) : nullptr;
      }
    }
    if (answered + 1 < asked || (!more && answered < asked)) {
      const Group& group = ring[answered++ % ring.size()];
      // Room for the group's kept lines is asked for once, again after a line answered
      // otherwise.
      const std::size_t longest = cache_.LongestLine();
      char* to = slice.out.Room(group.size * longest);
      for (std::size_t i = 0; i < group.size; ++i) {
        if (group.kept[i] != nullptr) {
          to = cache_.CopyEntryTo(group.kept[i], to);
        } else if (group.zips[i] >= 0 && cache_.Has(group.zips[i])) {
          // Kept since it was asked for: by a line before it, or by the fill.
          to = cache_.CopyTo(group.zips[i], to);
        } else {
          slice.out.Commit(to);
          AnswerLine(group.lines[i], slice, main);
          to = slice.out.Room((group.size - i - 1) * longest);
        }
      }
      slice.out.Commit(to);
      if (main && !FlushIfFull()) return false;
    }
  }
  return true;
}

}  // namespace

BatchOutcome RunBatch(const Lookup& lookup, const BatchOptions& options, ByteSource& in,
                      ByteSink& out) {
  BatchRun run(lookup, options, out);
  auto write_failed = [&out] {
    return BatchOutcome{false, std::string("cannot write the output: ") +
                                   std::strerror(out.error())};
  };
  // Room for a whole block after the longest line that is still answered.
  std::vector<char> buffer(kBlockSize + kMaxLineLength + 2);
  std::size_t held = 0;     // bytes of an unfinished line at the start of the buffer
  bool skipping = false;    // inside a line too long: its bytes are dropped
  while (true) {
    if (!run.Flush()) return write_failed();
    const std::ptrdiff_t n = in.Read(std::span(buffer).subspan(held, kBlockSize));
    if (n < 0) {
      return {false, std::string("cannot read the queries: ") + std::strerror(in.error())};
    }
    if (n == 0) break;
    std::string_view text(buffer.data(), held + static_cast<std::size_t>(n));
    if (skipping) {
      const auto newline = text.find('\n');
      if (newline == std::string_view::npos) {
        held = 0;
        continue;
      }
      skipping = false;
      text.remove_prefix(newline + 1);
    }
    const auto last_newline = text.rfind('\n');
    if (last_newline != std::string_view::npos) {
      if (!run.Block(text.substr(0, last_newline + 1))) return write_failed();
      text.remove_prefix(last_newline + 1);
    }
    // A carriage return may still follow the longest line answered.
    if (text.size() > kMaxLineLength + 1) {
      if (!run.LineTooLong()) return write_failed();
      skipping = true;
      held = 0;
      continue;
    }
    std::memmove(buffer.data(), text.data(), text.size());
    held = text.size();
  }
  if (held > 0 && !run.LastLine(std::string_view(buffer.data(), held))) return write_failed();
  if (!run.Flush()) return write_failed();
  return {};
}

}  // namespace pelmora::lookup
