#include "batch_run.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/text_util.h"
#include "data/zip_lookup.h"
#include "kept_answers.h"
#include "work_pool.h"

namespace pelmora::lookup {
namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Work for the engine that a stretch of lines needs, done on whichever thread: the
// answer to one line, to some five-digit texts of one SCF, or to all hundred.
struct Task {
  enum class Kind { kLine, kZips, kScf };
  Kind kind = Kind::kLine;
  std::string_view line;     // kLine: the line, without its line end
  int number = 0;            // kZips, kScf: the SCF
  std::bitset<100> suffixes;  // kZips: the codes' last two digits
  std::string answer;        // kLine: its answer line, newline included
  bool damaged = false;      // kLine
};

// One line of a stretch on its way out.
struct PendingLine {
  std::string_view line;  // without its line end
  int zip = -1;           // its code, when the ZIP table answers it
  int task = -1;          // >= 0: the answer is that task's
  KeptAnswer answer;      // once known
};

// The five-digit code of the line at `start` when that line is five digits and a
// newline, else -1. Most batch lines are, and then no newline is searched for: a million
// kept ZIP lines took 239 M instructions with this, 271 M without.
inline int FiveDigitLineAt(std::string_view text, std::size_t start) {
  if (text.size() - start <= 5 || text[start + 5] != '\n') return -1;
  // Not substr: its bounds were checked just above.
  return KeptAnswers::FiveDigits(std::string_view(text.data() + start, 5));
}

// Asks for the memory at `address` to be brought near the processor, as it is read
// soon: the ZIP table and its answers are far larger than the nearest caches and read in
// no order. Asked for a group of lines ahead, a million kept ZIP lines took less time (bench/README.md).
inline void PrefetchForRead(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

class BatchRun {
 public:
  BatchRun(const Lookup& lookup, const BatchOptions& options, ByteSink& sink)
      : lookup_(lookup),
        options_(options),
        sink_(sink),
        pool_(options.threads),
        use_zip_table_(!(options.json && options.matches > 0)),
        stretch_line_tasks_(use_zip_table_ ? kStretchLineTasks : kStretchLineTasksWithMatches),
        blank_(options.json ? "null\n" : "\n"),
        too_long_(ErrorLine("line too long")),
        // Room for the flush size and a group of long answers past it, taken at once: a
        // buffer that doubles holds the old and the new copy for a moment.
        out_(2 * kFlushSize),
        zip_missing_(KeptAnswers::kZipCodes, false) {
    lines_.reserve(kStretchLines);
    scf_missing_.fill(0);
    scf_task_.fill(kNoTask);
    asked_.fill(0);
    filled_.fill(false);
  }

  // Answers each line of `text`: lines ending in a newline, and a last one without.
  // A line whose answer is kept goes out at once; from the first that needs the engine
  // on, lines wait in a stretch until the engine has answered them all. Lines go in
  // groups, so that the memory of a group's kept answers is asked for before it is
  // read: each line's slot as the line is read, its entry a few lines later.
  bool Lines(std::string_view text) {
    std::array<GroupLine, kGroupLines> group;
    const bool zip_table = use_zip_table_;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t size = 0;
      for (; size < group.size() && start < text.size(); ++size) {
        GroupLine& line = group[size];
        if (const int zip = zip_table ? FiveDigitLineAt(text, start) : -1; zip >= 0) {
          line = {text.substr(start, 5), zip, 0, nullptr};
          start += 6;
          PrefetchForRead(kept_.SlotOf(zip));
        } else {
          const std::size_t end = std::min(text.find('\n', start), text.size());
          line.line = WithoutLineEnd(text.substr(start, end - start));
          start = end + 1;
          line.zip = zip_table ? KeptAnswers::FiveDigits(line.line) : -1;
          line.hash = line.zip < 0 ? KeptAnswers::HashOf(line.line) : 0;
          PrefetchForRead(SlotOf(line));
        }
        // The slot of a line a few back has come by now; its entry is asked for.
        if (size >= kSlotLag) AskForEntry(group[size - kSlotLag]);
      }
      for (std::size_t i = size > kSlotLag ? size - kSlotLag : 0; i < size; ++i) {
        AskForEntry(group[i]);
      }
      for (std::size_t i = 0; i < size; ++i) {
        if (lines_.empty()) {
          i = AppendKeptZips(group, i, size);
          if (i == size) break;
        }
        const GroupLine& line = group[i];
        const std::optional<KeptAnswer> kept =
            line.entry != nullptr ? KeptAnswers::ZipAt(line.entry) : KeptAnswerOf(line);
        if (kept && lines_.empty()) {
          Append(*kept);
        } else {
          NoteLine(line.line, line.zip, kept);
          if ((lines_.size() == kStretchLines || line_tasks_ == stretch_line_tasks_) &&
              !FinishStretch()) {
            return false;
          }
        }
      }
      if (out_.size() >= kFlushSize && !Flush()) return false;
    }
    return FinishStretch() && (out_.size() < kFlushSize || Flush());
  }
  // Answers a line that is cut off for its length.
  bool LineTooLong() {
    Append({too_long_, false});
    return out_.size() < kFlushSize || Flush();
  }
  bool Flush() {
    if (out_.empty()) return true;
    const bool written = sink_.Write(out_.view());
    out_.clear();
    return written;
  }
  bool met_damaged() const { return met_damaged_; }

 private:
  // The output buffer, `out_`: every answer line is appended whole, with its exact
  // size; the run writes the buffer out once it holds kFlushSize bytes or more (checked
  // after each group of lines, each line of a stretch and each long line) and before
  // every read.
  static constexpr std::size_t kFlushSize = std::size_t{1} << 20;
  // A stretch of lines ends after this many lines, or this many for the engine: that
  // bounds the answers held before they are written (an answer with 100 match lines
  // takes about 7 KB, others less than 300 bytes). Five-digit lines hold no answer of
  // their own, and a long stretch sees more of an SCF's codes at once, so that its
  // fill comes before they are asked one by one: 41,636 codes in stride order took
  // 107 M instructions with 16,384 lines, 138 M with 4,096.
  static constexpr std::size_t kStretchLines = 16384;
  static constexpr std::size_t kStretchLineTasks = 1024;
  static constexpr std::size_t kStretchLineTasksWithMatches = 128;
  static constexpr std::size_t kGroupLines = 64;
  static constexpr std::size_t kSlotLag = 8;
  // An SCF's hundred texts are asked of the engine at once when a run has asked for this
  // many of them. A whole SCF costs about as much as 23 of its codes asked together
  // (measured on the real data set; bench/README.md), so no run pays more than about
  // twice the least it could; a later fill would answer more of a long run's codes
  // twice (with 24, a million ZIP lines took 12 % more processor cycles).
  static constexpr int kFillAfter = 13;
  // Threads are used for a stretch whose work is at least this many engine answers
  // (an SCF counts as kFillAfter), 1-2 ms on one thread, as a stretch of city lines
  // holds: with 64, a thousand ZIP lines took longer with four threads than with one
  // (starting them costs more than they share out).
  static constexpr std::size_t kThreadedWork = 1024;
  static constexpr int kNoTask = -1;
  // The city file's names are expanded once (CityNames, 0.5 MB for the real data set)
  // when a run has asked the engine this many city lines. Expanding them costs about
  // what 2,000 searches cost and saves a third of each search after, so that no run pays
  // much more than it needs: 100,000 city lines took 115 M processor cycles and 187 M
  // instructions so, 133 M and 217 M without the names (least of 21 alternated runs).
  // Not for answers with match lines, which cost many searches each and take the most
  // memory.
  static constexpr std::size_t kNamesAfter = 4096;

  std::string ErrorLine(std::string_view message) const {
    std::string line = options_.json ? FormatJsonError(message) : "error: " + std::string(message);
    line += '\n';
    return line;
  }

  // An answer as this run writes it, newline included; true when it says that the data
  // files are damaged.
  bool AppendAnswer(Query::Kind kind, const LookupResult& result,
                    std::span<const std::string> matches, std::string& out) const {
    GeoRead geo;
    if (options_.geo && result.found()) geo = lookup_.GeoOf(result);
    if (geo.status == GeoStatus::kDamaged) {
      return AppendAnswer(kind, FailedLookup(LookupStatus::kDamaged), {}, out);
    }
    const GeoRecord* record = geo.status == GeoStatus::kFound ? &geo.record : nullptr;
    if (!options_.json) {
      if (options_.fields.empty()) {
        AppendTabbed(out, result);
      } else {
        AppendTabbed(out, result, options_.fields, record);
      }
    } else if (result.found()) {
      AppendJson(out, kind, result, matches, record);
    } else {
      out += FormatJsonError(MessageFor(result.status));
    }
    out += '\n';
    return result.status == LookupStatus::kDamaged;
  }

  void Append(const KeptAnswer& answer) {
    answer.AppendTo(out_);
    met_damaged_ = met_damaged_ || answer.damaged;
  }

  // A line as read, with what finds its kept answer.
  struct GroupLine {
    std::string_view line;  // without its line end
    int zip;                // its code, when the ZIP table answers it; else -1
    std::uint32_t hash;     // else its hash
    const char* entry;      // its kept ZIP entry, once asked for; nullptr: look again
  };
  void AskForEntry(GroupLine& line) const {
    if (line.zip >= 0) {
      line.entry = kept_.EntryOf(line.zip);
      PrefetchForRead(line.entry);
      // A JSON answer spans several cache lines: a million JSON lines took 322 ms with
      // the second asked for too, 367 ms without.
      // (An address, not a pointer: the entry may end within those 64 bytes.)
      if (line.entry != nullptr) {
        PrefetchForRead(reinterpret_cast<const void*>(
            reinterpret_cast<std::uintptr_t>(line.entry) + 64));
      }
    } else {
      line.entry = nullptr;
      PrefetchForRead(kept_.LineEntryOf(line.hash));
    }
  }
  // Appends the kept answers of the group's lines from `first` on, up to the first
  // that has none kept as made (a code not yet answered, a packed answer, any other
  // line), with one growth of the buffer for them all; returns where it stopped. Eight
  // million ZIP lines took 983 M instructions and 348 M cycles so, 1,113 M and 369 M
  // with each answer appended to the buffer on its own.
  std::size_t AppendKeptZips(std::span<const GroupLine> group, std::size_t first,
                             std::size_t last) {
    std::size_t end = first;
    std::size_t bytes = 0;
    for (; end < last && group[end].entry != nullptr; ++end) {
      const KeptAnswer answer = KeptAnswers::ZipAt(group[end].entry);
      if (answer.packed) break;
      bytes += answer.text.size();
    }
    bool damaged = false;
    out_.AppendWritten(bytes, [&](char* to) {
      for (std::size_t i = first; i < end; ++i) {
        const KeptAnswer answer = KeptAnswers::ZipAt(group[i].entry);
        std::memcpy(to, answer.text.data(), answer.text.size());
        to += answer.text.size();
        damaged = damaged || answer.damaged;
      }
    });
    met_damaged_ = met_damaged_ || damaged;
    return end;
  }
  // Where the kept answer of `line` is looked for, first and then.
  const void* SlotOf(const GroupLine& line) const {
    return line.zip >= 0 ? kept_.SlotOf(line.zip) : kept_.LineSlotOf(line.hash);
  }
  // What a line is answered with without the engine, if anything.
  std::optional<KeptAnswer> KeptAnswerOf(const GroupLine& line) const {
    if (line.zip >= 0) return kept_.Zip(line.zip);
    if (line.line.size() > kMaxLineLength) return KeptAnswer{too_long_, false};
    // Only lines that ask something are kept, so a kept one needs no look at its boxes.
    if (const auto kept = kept_.Line(line.line, line.hash)) return kept;
    if (AsksNothing(line.line)) return KeptAnswer{blank_, false};  // one JSON value per line
    return std::nullopt;
  }
  // Adds a line to the stretch, with its answer or what gives it.
  void NoteLine(std::string_view line, int zip, const std::optional<KeptAnswer>& kept);
  // Has the engine answer the stretch's lines, and appends their answers in order,
  // writing the buffer out as it fills; false when a write failed.
  bool FinishStretch();
  // Tasks for the five-digit codes not kept: an SCF's hundred where enough of its codes
  // were asked, else (or once its found codes are kept) each code alone.
  void PlanZipTasks();
  void RunTasks();
  // Five-digit answers made on one thread, to be kept together.
  struct MadeZips {
    struct Zip {
      int zip;
      std::size_t end;  // of its answer in `answers`
      bool damaged;
      bool packed;
    };
    std::string answers;  // each in the form it is kept in
    std::vector<Zip> zips;
    std::string scratch;

    // Adds the answer made at the end of `answers`, from `begin` on, in its kept form.
    void Add(int zip, std::size_t begin, bool damaged) {
      const KeptAnswers::Form form =
          KeptAnswers::FormOf(std::string_view(answers).substr(begin), scratch);
      if (form.packed) {
        answers.resize(begin);
        answers += form.text;
      }
      zips.push_back({zip, answers.size(), damaged, form.packed});
    }
  };
  // Runs on any thread: a line's answer goes into the task, five-digit ones into `made`.
  void RunTask(Task& task, MadeZips& made);
  // Keeps the answers of `made` and empties it; on any thread.
  void KeepMade(MadeZips& made);
  // The engine's answer to `query`, with `damaged` set when it says so.
  void AnswerQuery(const Query& query, std::string& answer, bool& damaged) const;
  void ForgetStretch();
  std::size_t NewTask(Task::Kind kind) {
    if (task_count_ == tasks_.size()) tasks_.emplace_back();
    Task& task = tasks_[task_count_];
    task.kind = kind;
    task.suffixes.reset();
    task.answer.clear();
    task.damaged = false;
    return task_count_++;
  }

  const Lookup& lookup_;
  const BatchOptions& options_;
  ByteSink& sink_;
  WorkPool pool_;
  const bool use_zip_table_;  // answers with match lines are kept by their text only
  const std::size_t stretch_line_tasks_;
  const std::string blank_;
  const std::string too_long_;
  OutputBuffer out_;
  bool met_damaged_ = false;

  KeptAnswers kept_;
  std::mutex kept_mutex_;  // tasks keep five-digit answers from any thread
  MadeZips made_;          // this thread's, when it runs the tasks alone
  std::array<int, 1000> asked_;  // per SCF: codes the engine answered before a fill
  std::array<bool, 1000> filled_;  // per SCF: its found codes are kept

  // The stretch being answered.
  std::vector<PendingLine> lines_;
  std::vector<Task> tasks_;  // the first task_count_ of them
  std::size_t task_count_ = 0;
  std::size_t line_tasks_ = 0;
  std::vector<bool> zip_missing_;  // per code: missing in the stretch
  std::vector<int> missing_zips_;
  std::array<int, 1000> scf_missing_;  // per SCF: its codes missing in the stretch
  std::array<int, 1000> scf_task_;
  std::vector<int> touched_scfs_;

  std::size_t city_lines_asked_ = 0;  // of the engine, in this stretch and before
  bool names_tried_ = false;
  std::optional<CityNames> city_names_;
};

void BatchRun::NoteLine(std::string_view line, int zip, const std::optional<KeptAnswer>& kept) {
  PendingLine& pending = lines_.emplace_back();
  pending.line = line;
  pending.zip = zip;
  if (kept) {
    pending.answer = *kept;
  } else if (zip >= 0) {
    if (!zip_missing_[static_cast<std::size_t>(zip)]) {
      zip_missing_[static_cast<std::size_t>(zip)] = true;
      missing_zips_.push_back(zip);
      if (scf_missing_[static_cast<std::size_t>(zip / 100)]++ == 0) touched_scfs_.push_back(zip / 100);
    }
  } else {
    // A text asked twice in one stretch is answered twice; from the next stretch on, it
    // is kept.
    pending.task = static_cast<int>(NewTask(Task::Kind::kLine));
    tasks_[static_cast<std::size_t>(pending.task)].line = line;
    ++line_tasks_;
    if (line.find('\t') != std::string_view::npos) ++city_lines_asked_;
  }
}

void BatchRun::PlanZipTasks() {
  for (const int scf : touched_scfs_) {
    const auto s = static_cast<std::size_t>(scf);
    if (!filled_[s] && asked_[s] + scf_missing_[s] >= kFillAfter) {
      filled_[s] = true;
      scf_task_[s] = static_cast<int>(NewTask(Task::Kind::kScf));
      tasks_[static_cast<std::size_t>(scf_task_[s])].number = scf;
    }
  }
  // The other SCFs' codes are asked together, an SCF at a time: one search of the
  // index and one read of its entries for them all.
  for (const int zip : missing_zips_) {
    const auto s = static_cast<std::size_t>(zip / 100);
    if (scf_task_[s] == kNoTask) {
      scf_task_[s] = static_cast<int>(NewTask(Task::Kind::kZips));
      tasks_[static_cast<std::size_t>(scf_task_[s])].number = zip / 100;
    }
    Task& task = tasks_[static_cast<std::size_t>(scf_task_[s])];
    if (task.kind != Task::Kind::kZips) continue;
    task.suffixes.set(static_cast<std::size_t>(zip % 100));
    ++asked_[s];
  }
}

void BatchRun::AnswerQuery(const Query& query, std::string& answer, bool& damaged) const {
  const Answer found = lookup_.Run(query, options_.json ? options_.matches : 0, false,
                                   city_names_ ? &*city_names_ : nullptr);
  damaged = AppendAnswer(found.kind, found.result, found.matches, answer);
}

void BatchRun::RunTask(Task& task, MadeZips& made) {
  switch (task.kind) {
    case Task::Kind::kLine:
      AnswerQuery(QueryOfLine(task.line), task.answer, task.damaged);
      return;
    case Task::Kind::kZips:
      // Lines ask for each of these codes, so each answer is kept, found or not.
      LookupZipsOfScf(lookup_.files(), lookup_.states(), task.number, task.suffixes,
                      [&](int zip, const ZipLookupResult& result) {
                        const std::size_t begin = made.answers.size();
                        const bool damaged =
                            AppendAnswer(Query::Kind::kZip, result, {}, made.answers);
                        made.Add(zip, begin, damaged);
                      });
      return;
    case Task::Kind::kScf:
      // The codes not found are kept only when a line asks for them: most SCFs have
      // fewer than half of their hundred codes.
      LookupEveryZipOfScf(lookup_.files(), lookup_.states(), task.number,
                          [&](int zip, const ZipLookupResult& result) {
                            if (!result.found()) return;
                            const std::size_t begin = made.answers.size();
                            const bool damaged =
                                AppendAnswer(Query::Kind::kZip, result, {}, made.answers);
                            made.Add(zip, begin, damaged);
                          });
      return;
  }
}

void BatchRun::KeepMade(MadeZips& made) {
  const std::lock_guard lock(kept_mutex_);
  std::size_t begin = 0;
  for (const MadeZips::Zip& zip : made.zips) {
    const std::string_view text = std::string_view(made.answers).substr(begin, zip.end - begin);
    kept_.KeepZip(zip.zip, {text, zip.packed}, zip.damaged);
    begin = zip.end;
  }
  made.answers.clear();
  made.zips.clear();
}

void BatchRun::RunTasks() {
  std::size_t work = 0;
  for (std::size_t i = 0; i < task_count_; ++i) {
    const Task& task = tasks_[i];
    work += task.kind == Task::Kind::kScf    ? std::size_t{kFillAfter}
            : task.kind == Task::Kind::kZips ? task.suffixes.count()
                                             : 1;
  }
  // The tasks from `first` to `last`, their five-digit answers kept under the lock once
  // for each SCF and once for the codes asked alone: lock by code, the threads would
  // queue for it more than they work. An SCF's answers are kept before the next are
  // made, which bounds what a thread holds.
  const auto run_tasks = [this](std::size_t first, std::size_t last, MadeZips& made) {
    for (std::size_t i = first; i < last; ++i) {
      RunTask(tasks_[i], made);
      if (tasks_[i].kind == Task::Kind::kScf) KeepMade(made);
    }
    KeepMade(made);
  };
  // An answer with match lines is about ten times the work of one without.
  const std::size_t threaded_work = use_zip_table_ ? kThreadedWork : kThreadedWork / 8;
  if (work < threaded_work || pool_.threads() == 1) {
    run_tasks(0, task_count_, made_);
    return;
  }
  // A few runs of tasks per thread: one task at a time, the threads would queue for the
  // pool's lock more than they work.
  const std::size_t runs = std::min<std::size_t>(task_count_, 4 * std::size_t{pool_.threads()});
  pool_.ForEach(runs, [this, runs, &run_tasks](std::size_t run) {
    MadeZips made;
    run_tasks(task_count_ * run / runs, task_count_ * (run + 1) / runs, made);
  });
}

void BatchRun::ForgetStretch() {
  for (const int zip : missing_zips_) zip_missing_[static_cast<std::size_t>(zip)] = false;
  for (const int scf : touched_scfs_) {
    scf_missing_[static_cast<std::size_t>(scf)] = 0;
    scf_task_[static_cast<std::size_t>(scf)] = kNoTask;
  }
  missing_zips_.clear();
  touched_scfs_.clear();
  lines_.clear();
  task_count_ = 0;
  line_tasks_ = 0;
}

bool BatchRun::FinishStretch() {
  if (lines_.empty()) return true;
  // The engine's work, on the threads where it pays.
  if (!names_tried_ && use_zip_table_ && city_lines_asked_ >= kNamesAfter) {
    names_tried_ = true;
    try {
      city_names_.emplace(lookup_.files());
    } catch (const std::bad_alloc&) {
      // The searches read the records instead.
    }
  }
  PlanZipTasks();
  RunTasks();
  for (std::size_t i = 0; i < task_count_; ++i) {
    const Task& task = tasks_[i];
    if (task.kind == Task::Kind::kLine) kept_.KeepLine(task.line, task.answer, task.damaged);
  }
  for (PendingLine& line : lines_) {
    if (line.task >= 0 || !line.answer.text.empty() || line.zip < 0) continue;
    if (const auto kept = kept_.Zip(line.zip)) {
      line.answer = *kept;
    } else {
      // No room was left to keep it.
      line.task = static_cast<int>(NewTask(Task::Kind::kLine));
      tasks_[static_cast<std::size_t>(line.task)].line = line.line;
      RunTask(tasks_[static_cast<std::size_t>(line.task)], made_);
    }
  }
  // The answers, in input order.
  bool written = true;
  for (const PendingLine& line : lines_) {
    if (line.task >= 0) {
      const Task& task = tasks_[static_cast<std::size_t>(line.task)];
      Append({task.answer, task.damaged});
    } else {
      Append(line.answer);
    }
    if (out_.size() >= kFlushSize && !Flush()) {
      written = false;
      break;
    }
  }
  ForgetStretch();
  return written;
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
  bool at_start = true;     // a byte-order mark may still come
  while (true) {
    if (!run.Flush()) return write_failed();
    const std::ptrdiff_t n = in.Read(std::span(buffer).subspan(held, kBlockSize));
    if (n < 0) {
      return {false, std::string("cannot read the queries: ") + std::strerror(in.error())};
    }
    if (n == 0) break;
    std::string_view text(buffer.data(), held + static_cast<std::size_t>(n));
    if (at_start) {
      // Spreadsheets write one before the first line; it is no part of the query.
      if (text.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(text)) {
        held = text.size();
        continue;
      }
      at_start = false;
      if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    }
    if (skipping) {
      const auto newline = text.find('\n');
      if (newline == std::string_view::npos) {
        held = 0;
        continue;
      }
      skipping = false;
      text.remove_prefix(newline + 1);
    }
    // The bytes held from before hold no newline: only the new ones are searched, so
    // that a long line read a little at a time is not searched again and again.
    const std::size_t fresh = std::min(static_cast<std::size_t>(n), text.size());
    const auto newline_in_fresh = text.substr(text.size() - fresh).rfind('\n');
    const auto last_newline = newline_in_fresh == std::string_view::npos
                                  ? std::string_view::npos
                                  : text.size() - fresh + newline_in_fresh;
    if (last_newline != std::string_view::npos) {
      if (!run.Lines(text.substr(0, last_newline + 1))) return write_failed();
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
  // The last line, without a newline after it.
  if (held > 0 && !run.Lines(std::string_view(buffer.data(), held))) return write_failed();
  if (!run.Flush()) return write_failed();
  BatchOutcome outcome;
  outcome.damaged = run.met_damaged();
  return outcome;
}

}  // namespace pelmora::lookup
