// The distance between two ZIP codes and the ZIP codes near one, as pelmora-lookup
// gives them.
//
// A ZIP code stands at the place its ZIP lookup finds. Distances are in miles, or in
// kilometres, written with two decimals.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "byte_streams.h"
#include "data/nearby.h"
#include "lookup_answer.h"

namespace pelmora::lookup {

struct NearbyOptions {
  bool km = false;
  double radius = 0;  // in the unit
  std::size_t limit = kMaxNearbyLimit;
  bool json = false;

  static constexpr std::size_t kMaxNearbyLimit = 100'000;
};

// "a positive number up to half the Earth's circumference" in the unit; nullopt else.
std::optional<double> ParseRadius(std::string_view text, bool km);

// An answer: its text (one line, no newline) or, when not found, the message and how
// the lookup failed.
struct NearbyAnswer {
  bool ok = false;
  std::string text;
  std::string message;
  bool damaged = false;
};

// {"from": "62701", "to": "60601", "distance": 158.24, "unit": "mi"}, or "158.24 mi".
NearbyAnswer AnswerDistance(const Lookup& lookup, std::string_view from, std::string_view to,
                            const NearbyOptions& options);
// Finds the places within `km` of a point, nearest first: a built index, or one scan of
// the files.
using PlaceSearch =
    std::function<NearbySearch(double latitude, double longitude, double km, std::size_t limit)>;

// JSON: {"center": ..., "radius": R, "unit": "mi", "results": [...]}. Text: one line
// each of ZIP code, place, state, county and distance, tab separated (`as_list`: the
// ZIP codes joined by commas, the batch's line).
NearbyAnswer AnswerNear(const Lookup& lookup, const PlaceSearch& search, std::string_view center,
                        const NearbyOptions& options, bool as_list);

struct NearbyBatchOutcome {
  bool ok = true;
  std::string error;
  bool damaged = false;
};
// Each input line a centre, one answer line each ("error: ..." or {"error": ...} when it
// fails; an empty line, or null, for a blank one).
NearbyBatchOutcome RunNearBatch(const Lookup& lookup, const PlaceSearch& search,
                                const NearbyOptions& options, ByteSource& in, ByteSink& out);

}  // namespace pelmora::lookup
