/*
 * Answers distance and nearness questions about ZIP codes, singly or as a stream of lines. Each
 * ZIP text first goes through the ZIP lookup, which supplies its coordinates; two such points give
 * a distance, and one is handed to the caller's search for the places around it. The work is done
 * in kilometres, with miles converted on the way in and out. Failures travel as values with a
 * message and a damaged mark, so a batch can write one as an answer line and go on.
 */
#include "nearby_answers.h"

#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "batch_run.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"

namespace pelmora::lookup {
namespace {

std::string TwoDecimals(double value) {
  // No distance on Earth passes about 20,000 km, so 64 characters are ample. to_chars writes a
  // point whatever the locale, as JSON needs, and no closing zero, so the string is built up to
  // `end`.
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(text, end) : std::string("0.00");
}

// The shortest text that reads back as `value`.
std::string ShortestText(double value) {
  char text[64];
  // A radius of 10 gives "10" and 0.00001 gives "1e-05"; both are valid JSON numbers.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// Exact for the degrees of the geo file, which are whole millionths.
std::int32_t Microdegrees(double degrees) {
  // Rounded, not cut: a product that lands just below a whole number would otherwise lose a
  // millionth.
  return static_cast<std::int32_t>(std::llround(degrees * kMicrodegrees));
}

const char* UnitOf(const NearbyOptions& options) { return options.km ? "km" : "mi"; }

double InUnit(double km, const NearbyOptions& options) {
  return options.km ? km : km / kKmPerMile;
}

// The other fields mean something only when failure.ok is true.
struct Located {
  NearbyAnswer failure;  // ok when located
  LookupResult result;
  double latitude = 0;
  double longitude = 0;
};

// The place the ZIP lookup finds for `text`, with its coordinates.
Located Locate(const Lookup& lookup, std::string_view text) {
  Located located;
  Query query;
  query.zip_text = text;
  Answer answer = lookup.Run(query, 0, /*geo=*/true);
  if (!answer.found()) {
    located.failure.message = answer.message();
    located.failure.damaged = answer.result.status == LookupStatus::kDamaged;
    return located;
  }
  // A ZIP code can be found and still have no point to measure from; that is a plain failure, not
  // damage.
  if (!answer.geo || !answer.geo->has_coordinates) {
    located.failure.message = "No coordinates are known for ZIP code " + answer.result.zip + ".";
    return located;
  }
  located.failure.ok = true;
  located.latitude = Degrees(answer.geo->latitude);
  located.longitude = Degrees(answer.geo->longitude);
  located.result = std::move(answer.result);
  return located;
}

// The ZIP lookup's answer for each place, asked an SCF at a time.
std::map<int, LookupResult> LookupEach(const Lookup& lookup,
                                       const std::vector<NearbyPlace>& places) {
  // ZIP code 62701 sets bit 1 under SCF 627. A place listed twice sets the same bit, so it is
  // looked up once.
  std::map<int, std::bitset<100>> suffixes_of_scf;
  for (const NearbyPlace& place : places)
    suffixes_of_scf[place.zip / 100].set(static_cast<std::size_t>(place.zip % 100));
  std::map<int, LookupResult> found;
  for (const auto& [scf, suffixes] : suffixes_of_scf) {
    LookupZipsOfScf(lookup.files(), lookup.states(), scf, suffixes,
                    [&](int zip, const LookupResult& result) { found[zip] = result; });
  }
  return found;
}

// The value goes in as it is: text must come through JsonString first, while numbers are passed
// bare.
void AppendKeyed(std::string& out, std::string_view key, std::string_view json_value) {
  out += '"';
  out += key;
  out += "\": ";
  out += json_value;
}

// The split at '\n' leaves the '\r' of a CRLF line behind.
std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<double> ParseRadius(std::string_view text, bool km) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  const double most = km ? kMaxDistanceKm : kMaxDistanceKm / kKmPerMile;
  // The whole text must be the number: "5mi" stops at the 'm' and is refused. from_chars also
  // reads "inf" and "nan", hence the finite test.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      !(value > 0) || value > most) {
    return std::nullopt;
  }
  return value;
}

NearbyAnswer AnswerDistance(const Lookup& lookup, std::string_view from, std::string_view to,
                            const NearbyOptions& options) {
  // The first ZIP code is settled before the second is looked up, so when both are bad the message
  // is about `from`.
  const Located a = Locate(lookup, from);
  if (!a.failure.ok) return a.failure;
  const Located b = Locate(lookup, to);
  if (!b.failure.ok) return b.failure;
  const std::string distance =
      TwoDecimals(InUnit(GreatCircleKm(a.latitude, a.longitude, b.latitude, b.longitude), options));
  NearbyAnswer answer;
  answer.ok = true;
  if (!options.json) {
    answer.text = distance + " " + UnitOf(options);
    return answer;
  }
  answer.text = "{";
  AppendKeyed(answer.text, "from", JsonString(a.result.zip));
  answer.text += ", ";
  AppendKeyed(answer.text, "to", JsonString(b.result.zip));
  answer.text += ", ";
  AppendKeyed(answer.text, "distance", distance);
  answer.text += ", ";
  AppendKeyed(answer.text, "unit", JsonString(UnitOf(options)));
  answer.text += "}";
  return answer;
}

NearbyAnswer AnswerNear(const Lookup& lookup, const PlaceSearch& search, std::string_view center,
                        const NearbyOptions& options, bool as_list) {
  const Located c = Locate(lookup, center);
  if (!c.failure.ok) return c.failure;
  // The search takes kilometres: a radius of 10 miles goes in as about 16.09.
  const double km = options.km ? options.radius : options.radius * kKmPerMile;
  const NearbySearch found_places = search(c.latitude, c.longitude, km, options.limit);
  if (found_places.status != GeoStatus::kFound) {
    return {false, {}, MessageFor(LookupStatus::kDamaged), true};
  }
  const std::vector<NearbyPlace>& places = found_places.places;
  std::map<int, LookupResult> found_of_zip;
  // A plain list needs only the ZIP codes the search gave, so the lookups for names and counties
  // are spared.
  if (!as_list || options.json) found_of_zip = LookupEach(lookup, places);
  NearbyAnswer answer;
  answer.ok = true;
  std::string& out = answer.text;
  if (options.json) {
    out = "{";
    AppendKeyed(out, "center", JsonString(c.result.zip));
    out += ", ";
    AppendKeyed(out, "radius", ShortestText(options.radius));
    out += ", ";
    AppendKeyed(out, "unit", JsonString(UnitOf(options)));
    out += ", \"results\": [";
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    const NearbyPlace& place = places[i];
    const std::string zip = FormatZip(place.zip);
    if (as_list && !options.json) {
      if (i > 0) out += ',';
      out += zip;
      continue;
    }
    const LookupResult& found = found_of_zip[place.zip];
    // The search listed this place, so a lookup that does not find it means the data disagree. The
    // text built so far is dropped rather than returned in part.
    if (!found.found()) {
      return {false, {}, MessageFor(LookupStatus::kDamaged), true};
    }
    const std::string distance = TwoDecimals(InUnit(place.km, options));
    const std::string_view county = TrimBlanks(found.county_name);
    if (!options.json) {
      // Separators go before every item but the first, so the answer ends without a newline and no
      // places give empty text.
      if (i > 0) out += '\n';
      for (const std::string_view field : {std::string_view(zip), std::string_view(found.place_name),
                                           std::string_view(found.state), county}) {
        // Each field brings its own tab, so the distance stays in the fifth column even when the
        // county is blank.
        out += field;
        out += '\t';
      }
      out += distance;
      continue;
    }
    if (i > 0) out += ", ";
    out += '{';
    AppendKeyed(out, "zip", JsonString(zip));
    out += ", ";
    AppendKeyed(out, "city", JsonString(found.place_name));
    out += ", ";
    AppendKeyed(out, "state", JsonString(found.state));
    out += ", ";
    AppendKeyed(out, "county", JsonString(county));
    out += ", ";
    AppendKeyed(out, "distance", distance);
    out += ", ";
    AppendKeyed(out, "latitude", FormatDegrees(Microdegrees(place.latitude)));
    out += ", ";
    AppendKeyed(out, "longitude", FormatDegrees(Microdegrees(place.longitude)));
    out += '}';
  }
  if (options.json) out += "]}";
  return answer;
}

NearbyBatchOutcome RunNearBatch(const Lookup& lookup, const PlaceSearch& search,
                                const NearbyOptions& options, ByteSource& in, ByteSink& out) {
  NearbyBatchOutcome outcome;
  std::string pending;    // the unfinished line
  bool skipping = false;  // inside a line too long
  std::string answers;
  std::vector<char> buffer(std::size_t{64} << 10);
  // Every call adds exactly one line to `answers`, whatever the outcome, which lets a reader pair
  // answers with queries by position.
  const auto answer_line = [&](std::string_view line) {
    line = WithoutLineEnd(line);
    if (TrimBlanks(line).empty()) {
      answers += options.json ? "null\n" : "\n";
      return;
    }
    const NearbyAnswer answer = AnswerNear(lookup, search, line, options, /*as_list=*/true);
    // Damage found once is remembered for the outcome, but the lines after it are still answered.
    outcome.damaged = outcome.damaged || answer.damaged;
    if (answer.ok) {
      answers += answer.text;
    } else if (options.json) {
      answers += FormatJsonError(answer.message);
    } else {
      answers += "error: " + answer.message;
    }
    answers += '\n';
  };
  while (true) {
    const std::ptrdiff_t n = in.Read(buffer);
    if (n < 0) {
      return {false, std::string("cannot read the queries: ") + std::strerror(in.error()), false};
    }
    if (n == 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(n));
    // The rest of an overlong line is thrown away up to its newline; its one answer has already
    // been given.
    if (skipping) {
      const std::size_t newline = pending.find('\n');
      if (newline == std::string::npos) {
        pending.clear();
        continue;
      }
      skipping = false;
      pending.erase(0, newline + 1);
    }
    // With "62701\n606" read, the first line is answered and "606" waits for the next read to
    // complete it. Moving `start` and erasing once spares shifting the buffer for each line.
    std::size_t start = 0;
    for (std::size_t newline; (newline = pending.find('\n', start)) != std::string::npos;
         start = newline + 1) {
      answer_line(std::string_view(pending).substr(start, newline - start));
    }
    pending.erase(0, start);
    // Only an unfinished line is left here. Giving it up at the limit keeps `pending` from growing
    // without end on input that has no newlines.
    if (pending.size() > kMaxLineLength) {
      answers += options.json ? FormatJsonError("line too long") : "error: line too long";
      answers += '\n';
      pending.clear();
      skipping = true;
    }
    if (!answers.empty() && !out.Write(answers)) {
      return {false, std::string("cannot write the output: ") + std::strerror(out.error()), false};
    }
    answers.clear();
  }
  // The last line may lack a newline. Input that ends with one leaves nothing here, so no extra
  // answer appears.
  if (!pending.empty()) answer_line(pending);
  if (!answers.empty() && !out.Write(answers)) {
    return {false, std::string("cannot write the output: ") + std::strerror(out.error()), false};
  }
  return outcome;
}

}  // namespace pelmora::lookup
