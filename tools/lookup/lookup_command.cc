/*
 * Turns the words of a command line into one lookup, distance, nearby or batch run and an exit
 * status. ParseArguments settles the whole command line into an Options before any data is
 * touched; RunLookupOrFail then checks the directory and its files and hands them, inside a
 * Lookup, to RunSingle, RunNearby or RunBatch. Answers go to the ByteSink and problems to the
 * error stream, so the output holds nothing but answers, help or version text. The checks run from
 * cheap to costly, and the later steps rely on the earlier ones: the run functions dereference
 * options without testing them because the parser has refused incomplete forms.
 */
#include "lookup_command.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <charconv>
#include <new>
#include <cstring>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "batch_run.h"
#include "data/data_set_manifest.h"
#include "data/messages.h"
#include "data/text_util.h"
#include "lookup_answer.h"
#include "nearby_answers.h"

namespace pelmora::lookup {
namespace {

constexpr std::string_view kProgram = "pelmora-lookup";

// The processors this process may run on: under taskset or a container's share of the
// machine, more threads than that only take turns.
unsigned UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  // The call returns 0 on success, and the count is then that of the set bits in the mask. On
  // failure control falls through to the portable count below.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  // The standard lets this return 0 when the number is not known; RunLookupOrFail clamps the
  // result to at least 1 before starting threads.
  return std::thread::hardware_concurrency();
}

// Printed on the error stream after a usage error, and on the output ahead of kHelp for --help, so
// the two texts are kept apart.
constexpr std::string_view kUsage =
    "usage: pelmora-lookup [--data-dir DIR] [--json] [--matches N] ZIP\n"
    "       pelmora-lookup [--data-dir DIR] [--json] [--matches N] --city CITY --state STATE\n"
    "       pelmora-lookup --batch [--data-dir DIR] [--json [--matches N] | --fields LIST]\n"
    "                      < QUERIES\n"
    "       pelmora-lookup [--data-dir DIR] [--json] [--km] --distance ZIP ZIP\n"
    "       pelmora-lookup [--data-dir DIR] [--json] [--km] [--limit N] --near ZIP --radius R\n"
    "       pelmora-lookup --batch [--data-dir DIR] [--json] [--km] [--limit N] --near\n"
    "                      --radius R < CENTRES\n";

// The limits in this text are written out by hand and must follow the code: 16 threads is the
// clamp in RunLookupOrFail, while the ranges of --matches, --limit and --radius stand again in the
// messages of ParseArguments and CheckNearbyForms.
constexpr std::string_view kHelp =
    "Looks up US ZIP codes and places in the Pelmora data files.\n"
    "\n"
    "  ZIP, --zip ZIP       a five-digit ZIP code or its first three digits, read as\n"
    "                       the ZIP box of the program reads it\n"
    "  --city CITY          a place name or its beginning; needs --state\n"
    "  --state STATE        a two-letter state abbreviation (more letters are kept,\n"
    "                       only the first two count)\n"
    "  --batch              read one query per line from standard input and write one\n"
    "                       answer line per query: a ZIP text, or CITY<tab>STATE; a\n"
    "                       line with nothing but blanks to look up gives an empty\n"
    "                       line (null with --json), a carriage return before the\n"
    "                       newline is dropped, a UTF-8 byte-order mark before the\n"
    "                       first line is skipped, and a line longer than 65536 bytes\n"
    "                       is answered \"line too long\"\n"
    "  --threads N          batch mode: answer with N threads (default: the number of\n"
    "                       processors, at most 16); answers keep the input's order\n"
    "  --fields LIST        batch mode, tab-separated answers: the fields to give, a\n"
    "                       comma list of place, state, zip, area_code, county,\n"
    "                       latitude, longitude, area_codes (default: the first five);\n"
    "                       area codes as CODE:SHARE joined by commas\n"
    "  --distance ZIP ZIP   the great-circle distance between the two ZIP codes'\n"
    "                       places, in miles (JSON: from, to, distance, unit)\n"
    "  --near ZIP           every ZIP code whose place lies within --radius of the\n"
    "                       ZIP code's place, nearest first, ties by ZIP code, the\n"
    "                       centre itself at 0: ZIP code, place, state, county and\n"
    "                       distance, tab separated (JSON: center, radius, unit,\n"
    "                       results); with --batch each line is a centre, answered\n"
    "                       with the ZIP codes joined by commas, or one JSON object\n"
    "  --radius R           the radius of --near, above 0 and up to half the Earth's\n"
    "                       circumference (12,436 miles, 20,015 km)\n"
    "  --km                 distances and the radius in kilometres\n"
    "  --limit N            the nearest N ZIP codes at most, 1 to 100000\n"
    "  --json               answer as JSON: one object per query, on one line\n"
    "  --matches N          how much of the list of further matches to give, 0 to 100:\n"
    "                       the report prints up to N further matches; JSON carries\n"
    "                       the first N record positions and list lines (the found\n"
    "                       place first). Default 100 for a single query, 0 in batch\n"
    "                       mode, where only --json carries them\n"
    "  --data-dir DIR       where the data files lie (default: the directory that\n"
    "                       holds this program)\n"
    "  --help, --version    this text, or the version and the data set's date\n"
    "\n"
    "Where the data set has plmgeo.dat, JSON answers and the report also give the\n"
    "place's latitude and longitude in degrees and every area code that serves it\n"
    "with its share of the place's exchanges, largest first.\n"
    "Texts are taken exactly as typed: no trimming or case change by this tool.\n"
    "Without --json a single query prints the found place and the further matches\n"
    "that follow it in the data files; --batch prints tab-separated place, state,\n"
    "ZIP code, area code and county (a control character in a field as \"?\"), or\n"
    "\"error: \" and the message.\n"
    "\n"
    "Exit status: 0 found (in batch mode: every line answered), 1 lookup failed\n"
    "(the message is the last line on standard error) or the output could not be\n"
    "written, 2 usage error, 3 data files missing or unusable: not found, not\n"
    "readable (the system's reason is given), or damaged: empty, cut short, or not\n"
    "the files of one build; also when a lookup met a record number that names no\n"
    "record (in batch mode: some line was answered that the data files are damaged\n"
    "or incomplete).\n";

// The *_text members keep a number or list as typed, because whether it is allowed depends on
// options that may come later on the command line. An optional without a value means the option
// was not given, which differs from one given an empty text.
struct Options {
  bool help = false;
  bool version = false;
  bool json = false;
  bool batch = false;
  std::optional<std::string> data_dir;
  std::optional<std::string> zip;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> threads_text;
  unsigned threads = 0;  // 0: chosen from the machine
  std::optional<std::string> matches_text;
  // This 0 is not the default a user sees: ParseArguments sets 0 for a batch and
  // kMaxRecordPositions for a single query once it knows which one runs.
  std::size_t matches = 0;
  std::optional<std::string> fields_text;
  std::vector<Field> fields;  // empty: the default five
  bool distance = false;
  bool near = false;
  bool km = false;
  std::optional<std::string> radius_text;
  std::optional<std::string> limit_text;
  // For a plain lookup the one operand is copied into `zip`; --distance and --near read theirs
  // from here.
  std::vector<std::string> places;  // the operands
  // Filled by CheckNearbyForms, and only when --distance or --near is given.
  NearbyOptions nearby;
};

// A whole decimal number from `low` to `high`.
template <typename Number>
bool ReadNumber(const std::string& text, Number low, Number high, Number& value) {
  // from_chars skips no blanks and takes no plus sign, and the test of `end` refuses trailing
  // characters such as "12x". An empty text fails through `ec`. The range is tested after `value`
  // is written, so "300" against 1 to 256 returns false but leaves 300 behind; callers must give
  // up on false.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low &&
         value <= high;
}

// The options of --distance and --near; on a usage error its description.
std::optional<std::string> CheckNearbyForms(Options& options) {
  // These three have no meaning for an ordinary lookup, so there they are refused and not silently
  // ignored.
  const bool geo_option = options.km || options.radius_text || options.limit_text;
  if (!options.distance && !options.near) {
    if (geo_option) return "--km, --radius and --limit need --distance or --near";
    return std::nullopt;
  }
  if (options.distance && options.near) return "give either --distance or --near";
  // The ZIP codes of both forms are operands, so even --zip is refused here. Since --threads and
  // --matches are refused too, ParseArguments can return before it reads their numbers.
  if (options.zip || options.city || options.state || options.fields_text ||
      options.matches_text || options.threads_text) {
    return options.distance ? "--distance takes two ZIP codes and no other query"
                            : "--near takes one ZIP code and no other query";
  }
  options.nearby.km = options.km;
  options.nearby.json = options.json;
  if (options.distance) {
    if (options.batch) return "--distance is not for --batch";
    if (options.radius_text || options.limit_text) return "--radius and --limit need --near";
    if (options.places.size() != 2) return "--distance needs two ZIP codes";
    return std::nullopt;
  }
  // A batch of centres comes from standard input and allows no operand; a single search needs
  // exactly one, which RunNearby reads as places[0].
  if (options.places.size() != (options.batch ? 0u : 1u)) {
    return options.batch ? "--batch --near takes its centres from standard input"
                         : "--near needs one ZIP code";
  }
  if (!options.radius_text) return "--near needs --radius";
  // The unit must be settled before the radius can be judged: 15000 is within the limit in
  // kilometres but beyond it in miles. As all arguments have been read by now, --km counts whether
  // it stands before or after --radius.
  const auto radius = ParseRadius(*options.radius_text, options.km);
  if (!radius) {
    return options.km ? "--radius needs a number above 0 and at most 20015.09 (km)"
                      : "--radius needs a number above 0 and at most 12436.49 (miles)";
  }
  options.nearby.radius = *radius;
  // Without --limit the value that NearbyOptions starts with stays in force.
  if (options.limit_text &&
      !ReadNumber(*options.limit_text, std::size_t{1}, NearbyOptions::kMaxNearbyLimit,
                  options.nearby.limit)) {
    return "--limit needs a number from 1 to 100000";
  }
  return std::nullopt;
}

// Fills `options`; on a usage error returns its description.
std::optional<std::string> ParseArguments(std::span<const std::string> args, Options& options) {
  // The work has two stages: the loop only collects options and operands, and the checks after it
  // judge the combination. That keeps the order of options on the command line free.
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" count as operands, as does everything after "--". An empty
    // ZIP argument, such as an unset shell variable in quotes, is therefore reported as blank
    // further down and not as a missing query.
    if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
      options.places.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // `name` is a view into `arg`, which outlives this pass of the loop. Only the first "="
    // splits, so "--data-dir=a=b" gives the value "a=b", and "--city=" gives an empty value, not
    // an absent one.
    std::string_view name = arg;
    std::optional<std::string> inline_value;
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
      inline_value = std::string(name.substr(equals + 1));
      name = name.substr(0, equals);
    }
    // Returns no text on success. Repeating a flag is harmless, but "--json=1" is an error.
    auto flag = [&](bool& target) -> std::optional<std::string> {
      if (inline_value) return std::string(name) + " takes no value";
      target = true;
      return std::nullopt;
    };
    // Takes the value after "=" or else the next argument, moving the loop's own `i` past it so
    // that it is not read again as an operand. That argument is taken whatever it looks like, so a
    // value may begin with a dash. A second use of the option is refused, even when the first gave
    // an empty text.
    auto value = [&](std::optional<std::string>& target) -> std::optional<std::string> {
      if (target) return std::string(name) + " given twice";
      if (inline_value) {
        target = *inline_value;
      } else if (i + 1 < args.size()) {
        target = args[++i];
      } else {
        return std::string(name) + " needs a value";
      }
      return std::nullopt;
    };
    std::optional<std::string> problem;
    if (name == "--help" || name == "-h") {
      problem = flag(options.help);
    } else if (name == "--version") {
      problem = flag(options.version);
    } else if (name == "--json") {
      problem = flag(options.json);
    } else if (name == "--batch") {
      problem = flag(options.batch);
    } else if (name == "--data-dir") {
      problem = value(options.data_dir);
    } else if (name == "--zip") {
      problem = value(options.zip);
    } else if (name == "--city") {
      problem = value(options.city);
    } else if (name == "--state") {
      problem = value(options.state);
    } else if (name == "--threads") {
      problem = value(options.threads_text);
    } else if (name == "--matches") {
      problem = value(options.matches_text);
    } else if (name == "--fields") {
      problem = value(options.fields_text);
    } else if (name == "--distance") {
      problem = flag(options.distance);
    } else if (name == "--near") {
      problem = flag(options.near);
    } else if (name == "--km") {
      problem = flag(options.km);
    } else if (name == "--radius") {
      problem = value(options.radius_text);
    } else if (name == "--limit") {
      problem = value(options.limit_text);
    } else {
      problem = "unknown option " + std::string(name);
    }
    if (problem) return problem;
  }
  // Help and version skip the checks of the combination, but not those in the loop: "--help"
  // beside an unknown option is still a usage error.
  if (options.help || options.version) return std::nullopt;
  if (const auto problem = CheckNearbyForms(options)) return problem;
  // RunLookupOrFail reads an empty path as "the program's own directory is not known", so an empty
  // one from the user has to be stopped here.
  if (options.data_dir && options.data_dir->empty()) return "--data-dir needs a directory";
  // The operands of these forms have been counted already. Going on would treat the two ZIP codes
  // of --distance as one too many.
  if (options.distance || options.near) return std::nullopt;
  if (options.places.size() > 1 || (options.zip && !options.places.empty())) {
    return "more than one ZIP code given";
  }
  // From here on an operand and --zip are the same thing, and the later checks look at `zip`
  // alone.
  if (!options.places.empty()) options.zip = options.places.front();

  if (options.data_dir && options.data_dir->empty()) return "--data-dir needs a directory";
  const bool city_form = options.city || options.state;
  if (options.threads_text) {
    // The lower bound is 1 because 0 in `threads` means that the number is chosen from the
    // machine.
    if (!ReadNumber(*options.threads_text, 1u, 256u, options.threads)) {
      return "--threads needs a number from 1 to 256";
    }
    if (!options.batch) return "--threads needs --batch";
  }
  // Set before the text is read, so that it stands when --matches is not given.
  options.matches = options.batch ? 0 : kMaxRecordPositions;
  if (options.matches_text) {
    if (!ReadNumber(*options.matches_text, std::size_t{0}, kMaxRecordPositions,
                    options.matches)) {
      return "--matches needs a number from 0 to 100";
    }
    // Tab-separated batch answers have no place for match lines, so the option would have no
    // effect there.
    if (options.batch && !options.json) return "--matches in batch mode needs --json";
  }
  if (options.fields_text) {
    const auto fields = ParseFields(*options.fields_text);
    if (!fields) {
      return "--fields needs a comma list of place, state, zip, area_code, county, "
             "latitude, longitude, area_codes";
    }
    if (!options.batch || options.json) return "--fields needs --batch without --json";
    // ParseFields gives nothing for an empty list, so an empty `fields` can only mean that
    // --fields was not given.
    options.fields = *fields;
  }
  if (options.batch) {
    if (options.zip || city_form) return "--batch takes its queries from standard input";
    return std::nullopt;
  }
  if (options.zip && city_form) return "give either a ZIP code or --city and --state";
  // Both halves are required here, which is what lets RunSingle dereference `city` and `state`
  // whenever `zip` is absent.
  if (city_form) {
    if (!options.city) return "--state needs --city";
    if (!options.state) return "--city needs --state";
    // Trimming serves this test only; the query later carries the text as typed, blanks included.
    if (TrimBlanks(*options.city).empty() || TrimBlanks(*options.state).empty()) {
      return "the city and the state must not be blank";
    }
    return std::nullopt;
  }
  if (!options.zip) return "no query given";
  if (TrimBlanks(*options.zip).empty()) return "the ZIP code must not be blank";
  return std::nullopt;
}

// Writes `text`; false (with the message on `err`) when the output fails.
bool WriteOut(ByteSink& out, std::string_view text, std::ostream& err) {
  // The sink's error is passed to strerror, so it has to be a system error number.
  if (out.Write(text)) return true;
  err << kProgram << ": cannot write the output: " << std::strerror(out.error()) << '\n';
  return false;
}

int RunSingle(const Lookup& lookup, const Options& options, ByteSink& out,
              std::ostream& err) {
  Query query;
  // The query's kind starts as kZip, so only the other branch sets it.
  if (options.zip) {
    query.zip_text = *options.zip;
  } else {
    query.kind = Query::Kind::kCity;
    query.city_text = *options.city;
    query.state_text = *options.state;
  }
  // The report prints the further matches after the found place; JSON carries them all.
  const std::size_t list_lines =
      options.json ? options.matches : std::min(options.matches + 1, kMaxRecordPositions);
  // With --matches 5 the report asks for 6 positions, the found place and five more, while JSON
  // asks for exactly 5. At the default of 100 the cap holds the report to 100 positions, the most
  // that Run accepts, which leaves 99 after the found place.
  const Answer answer = lookup.Run(query, list_lines, /*geo=*/true);
  if (!answer.found()) {
    const FileStatus& file = answer.result.file_status;
    // The reason for the file's failure goes first, because the help text promises scripts that
    // the message is the last line on standard error.
    if (!file.ok()) err << file.Describe() << '\n';
    err << answer.message() << '\n';
    // A script must tell a wrong set from a query that finds nothing.
    return answer.result.status == LookupStatus::kDamaged ? kExitDataMissing
                                                          : kExitLookupFailed;
  }
  // FormatText ends in a newline of its own and FormatJson does not, hence the addition in one
  // branch only.
  const std::string text = options.json ? FormatJson(answer) + '\n' : FormatText(answer);
  return WriteOut(out, text, err) ? kExitFound : kExitLookupFailed;
}

// --distance and --near (one centre, or a batch of them).
int RunNearby(const Lookup& lookup, const Options& options, ByteSource& in, ByteSink& out,
              std::ostream& err) {
  // Tested before any search, so that a set without this file is reported as such and not as a ZIP
  // code that was not found.
  if (!lookup.files().Exists(DataFile::kGeo)) {
    err << kProgram << ": the data set in " << lookup.files().directory().string()
        << " has no " << FileName(DataFile::kGeo) << ", which holds coordinates and area codes\n";
    return kExitDataMissing;
  }
  // CheckNearbyForms has made sure of exactly two operands.
  if (options.distance) {
    const NearbyAnswer answer =
        AnswerDistance(lookup, options.places[0], options.places[1], options.nearby);
    if (!answer.ok) {
      err << answer.message << '\n';
      return answer.damaged ? kExitDataMissing : kExitLookupFailed;
    }
    return WriteOut(out, answer.text + '\n', err) ? kExitFound : kExitLookupFailed;
  }
  if (options.batch) {
    // Many centres: one tree over the places, built once (about 20 ms).
    PlaceIndex index;
    // Anything but kFound ends the run before a centre is read from the input, so no partial
    // answers are written.
    if (PlaceIndex::Build(lookup.files(), index) != GeoStatus::kFound) {
      err << kProgram << ": data files damaged in " << lookup.files().directory().string() << ": "
          << FileName(DataFile::kGeo) << '\n'
          << messages::kDamagedData << '\n';
      return kExitDataMissing;
    }
    const NearbyBatchOutcome outcome = RunNearBatch(
        lookup,
        [&](double latitude, double longitude, double km, std::size_t limit) {
          // The status is fixed because the index has been built successfully by now. The lambda
          // holds a reference to `index`, which must stay alive until RunNearBatch returns.
          return NearbySearch{GeoStatus::kFound, index.Within(latitude, longitude, km, limit)};
        },
        options.nearby, in, out);
    if (!outcome.ok) {
      err << kProgram << ": " << outcome.error << '\n';
      return kExitLookupFailed;
    }
    return outcome.damaged ? kExitDataMissing : kExitFound;
  }
  // One centre: one scan of the files, which reads less than building the tree.
  const NearbyAnswer answer = AnswerNear(
      lookup,
      [&](double latitude, double longitude, double km, std::size_t limit) {
        // Takes the same four arguments as the batch search above, but goes to the files on each
        // call and so needs no index.
        return SearchOnce(lookup.files(), latitude, longitude, km, limit);
      },
      options.places[0], options.nearby, /*as_list=*/false);
  if (!answer.ok) {
    err << answer.message << '\n';
    return answer.damaged ? kExitDataMissing : kExitLookupFailed;
  }
  // An empty answer is written as nothing at all, not as a blank line, and still counts as found.
  return WriteOut(out, answer.text.empty() ? answer.text : answer.text + '\n', err)
             ? kExitFound
             : kExitLookupFailed;
}

// Goes through the stages in the order of what they need: help needs no data, the version at most
// the manifest, and queries a complete and undamaged set. Running out of memory is left to
// RunLookup to catch.
int RunLookupOrFail(std::span<const std::string> args, const ProgramDirectory& program,
                    ByteSource& in, ByteSink& out, std::ostream& err) {
  Options options;
  if (const auto problem = ParseArguments(args, options)) {
    err << kProgram << ": " << *problem << '\n' << kUsage;
    return kExitUsage;
  }
  // Help wins when --version is given as well.
  if (options.help) {
    const std::string text = std::string(kUsage) + '\n' + std::string(kHelp);
    return WriteOut(out, text, err) ? kExitFound : kExitLookupFailed;
  }
  // Empty when the program's own directory is not known.
  const std::filesystem::path data_dir =
      options.data_dir ? std::filesystem::path(*options.data_dir) : program.directory;
  if (options.version) {
    // An unknown directory becomes part of the text and is no failure, so the version can be asked
    // for without a data set.
    const std::string text =
        std::string(kProgram) + " (Pelmora) " + PELMORA_VERSION + '\n' +
        (data_dir.empty() ? "data set not found: " + program.problem
                          : DataSetDateLine(ReadDataSetManifest(data_dir / kManifestFileName))) +
        '\n';
    return WriteOut(out, text, err) ? kExitFound : kExitLookupFailed;
  }

  // This can only be the default directory, since the parser refuses an empty --data-dir.
  if (data_dir.empty()) {
    err << kProgram << ": cannot find the program's own directory (" << program.problem
        << "); give --data-dir\n";
    return kExitDataMissing;
  }
  DataFiles files(data_dir);
  // The overloads with an error code report trouble without throwing. A path that does not exist
  // passes this test and is left to the check of the required files below; only an existing path
  // of another kind is named here.
  if (std::error_code ec; options.data_dir &&
                          std::filesystem::exists(files.directory(), ec) &&
                          !std::filesystem::is_directory(files.directory(), ec)) {
    err << kProgram << ": " << files.directory().string() << " is not a directory\n";
    return kExitDataMissing;
  }
  std::vector<FileProblem> unusable = files.RequiredFileProblems();
  std::vector<FileProblem> damaged;
  // The predicate also sorts: it copies each damaged file's problem to `damaged` before that entry
  // is removed, leaving the missing or unreadable ones in `unusable`. When both kinds occur, only
  // the latter are reported, as that check comes first.
  std::erase_if(unusable, [&](const FileProblem& problem) {
    if (problem.damaged) damaged.push_back(problem);
    return problem.damaged;
  });
  if (!unusable.empty()) {
    err << kProgram << ": data files missing or unusable in " << files.directory().string()
        << ": " << DescribeProblems(unusable) << '\n';
    return kExitDataMissing;
  }
  // A damaged set answers no query rightly, even one that would not read the damaged
  // file (an empty index alone reads as "SCF Not Found").
  if (!damaged.empty()) {
    err << kProgram << ": data files damaged in " << files.directory().string() << ": "
        << DescribeProblems(damaged) << '\n'
        << messages::kDamagedData << '\n';
    return kExitDataMissing;
  }
  // Asked now because `files` is moved into the Lookup further down and must not be used
  // afterwards. Only chosen fields that need the file make its absence an error; JSON answers
  // simply go without the coordinates.
  const bool has_geo = files.Exists(DataFile::kGeo);
  if (NeedsGeo(options.fields) && !has_geo) {
    err << kProgram << ": the data set in " << files.directory().string() << " has no "
        << FileName(DataFile::kGeo) << ", which holds coordinates and area codes\n";
    return kExitDataMissing;
  }
  if (options.distance || options.near) {
    // The files must be held before the Lookup is made, since it reads the state file once only
    // when that file is in memory.
    if (options.batch) files.HoldInMemory();
    return RunNearby(Lookup(std::move(files)), options, in, out, err);
  }
  if (options.batch) {
    // A long run reads the files once; single queries open them per lookup step. The
    // places' coordinates (1 MB of the real set) only when the answers carry them.
    const bool geo = has_geo && (options.json || NeedsGeo(options.fields));
    if (geo) {
      files.HoldInMemory();
    } else {
      // The list names every file this branch holds; a further data file that batch answers come
      // to need has to be added here.
      static constexpr std::array kWithoutGeo = {
          DataFile::kScf,  DataFile::kZip,   DataFile::kCity,     DataFile::kCounty,
          DataFile::kArea, DataFile::kState, DataFile::kAreaState};
      files.HoldInMemory(kWithoutGeo);
    }
    // The clamp applies to the machine's number alone: 32 processors give 16 threads and an
    // unknown count of 0 gives 1, while --threads 200 is taken as it is.
    const unsigned threads =
        options.threads != 0 ? options.threads : std::clamp(UsableProcessors(), 1u, 16u);
    // The braced values are matched by position, so their order must follow the members of the
    // batch options. The temporary Lookup lives until RunBatch has returned.
    const BatchOutcome outcome =
        RunBatch(Lookup(std::move(files)),
                 {options.json, options.matches, threads, options.fields, geo}, in, out);
    if (!outcome.ok) {
      err << kProgram << ": " << outcome.error << '\n';
      return kExitLookupFailed;
    }
    // Lines that merely found nothing do not change the status; a script has to look at the
    // answers for those.
    return outcome.damaged ? kExitDataMissing : kExitFound;
  }
  return RunSingle(Lookup(std::move(files)), options, out, err);
}

}  // namespace

// For callers that already know the directory and so have no problem text to pass along.
int RunLookup(std::span<const std::string> args, const std::filesystem::path& default_data_dir,
              ByteSource& in, ByteSink& out, std::ostream& err) {
  return RunLookup(args, ProgramDirectory{default_data_dir, {}}, in, out, err);
}

int RunLookup(std::span<const std::string> args, const ProgramDirectory& program,
              ByteSource& in, ByteSink& out, std::ostream& err) {
  // Only a failed allocation is turned into an exit status here; any other exception passes on to
  // the caller.
  try {
    return RunLookupOrFail(args, program, in, out, err);
  } catch (const std::bad_alloc&) {
    err << kProgram << ": out of memory\n";
    return kExitLookupFailed;
  }
}

}  // namespace pelmora::lookup
