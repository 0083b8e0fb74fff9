#include "batch_run.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "data/text_util.h"
#include "data/zip_lookup.h"
#include "work_pool.h"
#include "zip_answer_cache.h"

namespace pelmora::lookup {
namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;
constexpr std::size_t kFlushSize = std::size_t{256} << 10;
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

class BatchRun {
 public:
  BatchRun(const Lookup& lookup, const BatchOptions& options, ByteSink& sink)
      : lookup_(lookup),
        options_(options),
        sink_(sink),
        pool_(options.threads),
        // A JSON line shares its opening and, with others of its county, its ending; a
        // tab-separated line is short enough to keep whole and copy in one piece.
        cache_(options.json ? "{\"search\": \"zip\", \"city\": \"" : "",
               options.json ? "\"county\": \"" : ""),
        out_(kFlushSize + (std::size_t{64} << 10)) {
    answer_group_ = [this](std::size_t group) { AnswerGroup(group); };
  }

  // Answers the complete lines of `block`, each ending in a newline.
  bool Block(std::string_view block);
  // Answers one line that has no newline after it (the last one of the input).
  bool LastLine(std::string_view line) {
    AnswerAtOnce(WithoutLineEnd(line));
    return Flush();
  }
  // Answers a line that is cut off for its length.
  bool LineTooLong() {
    AppendError(kLineTooLong);
    out_ += '\n';
    return FlushIfFull();
  }
  bool Flush() {
    if (out_.empty()) return true;
    const bool written = sink_.Write(out_.view());
    out_.clear();
    return written;
  }

 private:
  static std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  bool FlushIfFull() { return out_.size() < kFlushSize || Flush(); }

  void AppendError(std::string_view message) {
    if (options_.json) {
      out_ += FormatJsonError(message);
    } else {
      out_ += "error: ";
      out_ += message;
    }
  }

  // Whether the engine must answer the line: every line does except a line too long,
  // one that asks nothing and a ZIP text whose answer is kept.
  bool NeedsLookup(std::string_view line) const {
    if (line.size() > kMaxLineLength) return false;
    if (const int zip = ZipAnswerCache::FiveDigits(line); zip >= 0) return !cache_.Has(zip);
    return !AsksNothing(line);
  }

  // Appends the answer, with its newline, of a line that needs no lookup; false for a
  // line that does.
  bool AppendWithoutLookup(std::string_view line) {
    if (const int zip = ZipAnswerCache::FiveDigits(line); zip >= 0) {
      if (!cache_.Has(zip)) return false;
      AppendKept(zip);
      return true;
    }
    if (line.size() > kMaxLineLength) {
      AppendError(kLineTooLong);
    } else if (!AsksNothing(line)) {
      return false;
    } else if (options_.json) {
      out_ += "null";  // one JSON value per line
    }
    out_ += '\n';
    return true;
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

  // The engine's answer to a line that asks something, appended to `out`.
  void AppendLookupAnswer(std::string_view line, std::string& out) const {
    const Answer answer = lookup_.Run(QueryOfLine(line), options_.json ? options_.matches : 0);
    AppendAnswer(answer.kind, answer.result, answer.matches, out);
  }

  void AppendKept(int zip) {
    out_.Commit(cache_.CopyTo(zip, out_.Room(cache_.LineSize(zip))));
  }

  void Keep(std::string_view line, std::string_view answer) {
    if (const int zip = ZipAnswerCache::FiveDigits(line); zip >= 0) cache_.Insert(zip, answer);
  }

  // Answers a line (without its line end) on this thread and appends the answer with
  // its newline.
  void AnswerAtOnce(std::string_view line) {
    if (AppendWithoutLookup(line)) return;
    ++lookups_;
    if (ZipAnswerCache::FiveDigits(line) >= 0) ++zip_lookups_;
    answer_.clear();
    AppendLookupAnswer(line, answer_);
    Keep(line, answer_);
    out_ += answer_;
    out_ += '\n';
  }

  void AnswerGroup(std::size_t group);
  // Whether to ask the engine for every five-digit text now: a run that has needed many
  // ZIP answers will need most of the data set's, and asked for all at once, an SCF at a
  // time, they cost a fraction of asking one by one as lines come. Answers with match
  // lines are too large to hold many of them.
  bool ShouldFillTable() const {
    return !filled_ && zip_lookups_ >= kFillAfter &&
           !(options_.json && options_.matches > 0);
  }
  void FillTable();
  void FillScf(std::size_t scf);
  template <typename Answer>
  static bool EachLine(std::string_view lines, Answer&& answer);
  // Answers the lines one after another on this thread.
  bool AnswerInOrder(std::string_view block);
  // Answers the lines that need the engine on all threads first, then writes every
  // answer in order.
  bool AnswerSideBySide(std::string_view lines);

  const Lookup& lookup_;
  const BatchOptions& options_;
  ByteSink& sink_;
  WorkPool pool_;
  ZipAnswerCache cache_;
  OutputBuffer out_;
  std::string answer_;  // an answer on its way from the engine

  // Lines of a block that the engine answers on several threads, and their answers:
  // group g holds the answers of lines g * kGroupSize onwards, one after another.
  static constexpr std::size_t kGroupSize = 32;
  std::vector<std::string_view> pending_;
  std::vector<std::size_t> answer_ends_;  // end of each pending line's answer in its group
  std::vector<std::string> group_answers_;
  std::function<void(std::size_t)> answer_group_;
  bool spread_next_block_ = true;
  std::size_t lookups_ = 0;  // lines of the block answered by the engine on this thread

  // The table filled ahead, one three-digit SCF at a time on each thread. A text already
  // kept is asked again (the table is not read while threads keep answers in it).
  static constexpr std::size_t kFillAfter = 1024;  // engine answers to five-digit lines
  struct FillItem {
    std::string text;               // the answers of an SCF, one after another
    std::vector<int> zips;          // the code of each
    std::vector<std::size_t> ends;  // the end of each in `text`
  };
  std::mutex fill_mutex_;
  bool filled_ = false;
  std::size_t zip_lookups_ = 0;  // five-digit lines answered by the engine so far
};

void BatchRun::FillScf(std::size_t scf) {
  // Each thread gathers the answers of one SCF, then keeps them in the table; the table
  // is only read under the lock meanwhile.
  thread_local FillItem fill;
  fill.text.clear();
  fill.zips.clear();
  fill.ends.clear();
  LookupEveryZipOfScf(lookup_.files(), lookup_.states(), static_cast<int>(scf),
                      [&](int zip, const ZipLookupResult& result) {
                        // Failures stay for the lines that ask them.
                        if (!result.found()) return;
                        AppendAnswer(Query::Kind::kZip, result, {}, fill.text);
                        fill.zips.push_back(zip);
                        fill.ends.push_back(fill.text.size());
                      });
  const std::lock_guard lock(fill_mutex_);
  for (std::size_t i = 0, from = 0; i < fill.zips.size(); from = fill.ends[i++]) {
    cache_.Insert(fill.zips[i], std::string_view(fill.text).substr(from, fill.ends[i] - from));
  }
}

void BatchRun::FillTable() {
  filled_ = true;
  const std::function<void(std::size_t)> fill_scf = [this](std::size_t scf) { FillScf(scf); };
  pool_.ForEach(1000, fill_scf);
}

void BatchRun::AnswerGroup(std::size_t group) {
  std::string& text = group_answers_[group];
  text.clear();
  const std::size_t end = std::min(pending_.size(), (group + 1) * kGroupSize);
  for (std::size_t i = group * kGroupSize; i < end; ++i) {
    AppendLookupAnswer(pending_[i], text);
    answer_ends_[i] = text.size();
  }
}

bool BatchRun::Block(std::string_view block) {
  // Lines that need the engine are answered side by side when a piece of the block has
  // enough of them; once the ZIP answers are kept, ZIP lines need few. The pieces bound
  // the answers held at once.
  const std::size_t piece_lines = !options_.json ? 4096 : options_.matches > 0 ? 256 : 1024;
  while (!block.empty()) {
    if (ShouldFillTable()) FillTable();
    if (pool_.threads() == 1 || !spread_next_block_) return AnswerInOrder(block);
    std::size_t end = 0;
    for (std::size_t k = 0; k < piece_lines && end < block.size(); ++k) {
      end = block.find('\n', end) + 1;
    }
    if (!AnswerSideBySide(block.substr(0, end))) return false;
    block.remove_prefix(end);
  }
  return true;
}

template <typename Answer>
bool BatchRun::EachLine(std::string_view lines, Answer&& answer) {
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    if (!answer(WithoutLineEnd(lines.substr(start, end - start)))) return false;
    start = end + 1;
  }
  return true;
}

bool BatchRun::AnswerSideBySide(std::string_view lines) {
  pending_.clear();
  EachLine(lines, [&](std::string_view line) {
    if (NeedsLookup(line)) {
      pending_.push_back(line);
      if (ZipAnswerCache::FiveDigits(line) >= 0) ++zip_lookups_;
    }
    return true;
  });
  // The piece that shows a large run is answered from the filled table already.
  if (ShouldFillTable()) {
    FillTable();
    return AnswerSideBySide(lines);
  }
  spread_next_block_ = pending_.size() >= kGroupSize;
  if (!spread_next_block_) return AnswerInOrder(lines);
  answer_ends_.resize(pending_.size());
  const std::size_t groups = (pending_.size() + kGroupSize - 1) / kGroupSize;
  if (group_answers_.size() < groups) group_answers_.resize(groups);
  pool_.ForEach(groups, answer_group_);
  auto answer_of = [&](std::size_t i) {
    const std::size_t from = i % kGroupSize == 0 ? 0 : answer_ends_[i - 1];
    return std::string_view(group_answers_[i / kGroupSize]).substr(from, answer_ends_[i] - from);
  };
  std::size_t next = 0;
  const bool written = EachLine(lines, [&](std::string_view line) {
    if (!AppendWithoutLookup(line)) {
      out_ += answer_of(next++);
      out_ += '\n';
    }
    return FlushIfFull();
  });
  for (std::size_t i = 0; i < pending_.size(); ++i) Keep(pending_[i], answer_of(i));
  return written;
}

bool BatchRun::AnswerInOrder(std::string_view block) {
  // The table is far larger than the processor's nearest caches and read in no order, so
  // lines go through three steps a group apart: read, with their slot asked for; their
  // kept line asked for; answered. Each step's memory has a group's time to arrive.
  lookups_ = 0;
  constexpr std::size_t kGroup = 16;
  struct Group {
    std::array<std::string_view, kGroup> lines;
    std::array<int, kGroup> zips;  // -1: not a five-digit text
    std::size_t size = 0;
  };
  std::array<Group, 3> ring;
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
    if (ShouldFillTable()) FillTable();
    const bool more = start < block.size();
    if (more) read_group(ring[read++ % ring.size()]);
    if (asked + 1 < read || (!more && asked < read)) {
      const Group& group = ring[asked++ % ring.size()];
      for (std::size_t i = 0; i < group.size; ++i) {
        if (group.zips[i] >= 0) cache_.PrefetchLine(group.zips[i]);
      }
    }
    if (answered + 1 < asked || (!more && answered < asked)) {
      const Group& group = ring[answered++ % ring.size()];
      for (std::size_t i = 0; i < group.size; ++i) {
        if (group.zips[i] >= 0 && cache_.Has(group.zips[i])) {
          AppendKept(group.zips[i]);
        } else {
          AnswerAtOnce(group.lines[i]);
        }
      }
      if (!FlushIfFull()) return false;
    }
  }
  spread_next_block_ = lookups_ >= kGroupSize;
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
