// The batch form of pelmora-lookup: one query per input line, one answer line per
// query, in input order.
//
// Input is read in large blocks and answers leave in large writes; before each read
// that may wait, the answers so far go out, so the tool works as a filter in a pipe.
// A line longer than kMaxLineLength is answered "line too long" and skipped without
// being held. A UTF-8 byte-order mark before the first line is skipped. Answers are
// kept for lines that ask the same again (kept_answers.h); with several threads, the
// engine's work for a stretch of lines is shared out among them, and the answers still
// leave in input order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "byte_streams.h"
#include "lookup_answer.h"

namespace pelmora::lookup {

inline constexpr std::size_t kMaxLineLength = std::size_t{64} << 10;

struct BatchOptions {
  bool json = false;
  std::size_t matches = 0;  // JSON: list lines carried in each answer
  unsigned threads = 1;
  std::vector<Field> fields;  // tab-separated answers; empty: kDefaultFields
  bool geo = false;           // answers carry the places' records of "plmgeo.dat"
};

struct BatchOutcome {
  bool ok = true;
  std::string error;     // what failed and the system's reason, when not ok
  bool damaged = false;  // some line was answered that the data files are damaged
};

BatchOutcome RunBatch(const Lookup& lookup, const BatchOptions& options, ByteSource& in,
                      ByteSink& out);

}  // namespace pelmora::lookup
