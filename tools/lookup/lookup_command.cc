#include "lookup_command.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <functional>
#include <thread>
#include <vector>

#include "data/text_util.h"
#include "lookup_answer.h"
#include "work_pool.h"

namespace pelmora::lookup {
namespace {

constexpr std::string_view kProgram = "pelmora-lookup";

constexpr std::string_view kUsage =
    "usage: pelmora-lookup [--data-dir DIR] [--json] ZIP\n"
    "       pelmora-lookup [--data-dir DIR] [--json] --city CITY --state STATE\n"
    "       pelmora-lookup --batch [--data-dir DIR] [--json] < QUERIES\n";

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
    "                       line, and a carriage return before the newline is dropped\n"
    "  --threads N          batch mode: answer with N threads (default: the number of\n"
    "                       processors, at most 16); answers keep the input's order\n"
    "  --json               answer as JSON: one object per query, on one line\n"
    "  --data-dir DIR       where the data files lie (default: the directory that\n"
    "                       holds this program)\n"
    "  --help, --version    this text, or the version\n"
    "\n"
    "Texts are taken exactly as typed: no trimming or case change by this tool.\n"
    "Without --json a single query prints the found place and the further matches\n"
    "that follow it in the data files; --batch prints tab-separated place, state,\n"
    "ZIP code, area code and county, or \"error: \" and the message.\n"
    "\n"
    "Exit status: 0 found (in batch mode: every line answered), 1 lookup failed\n"
    "(the message is the last line on standard error), 2 usage error, 3 data files\n"
    "missing.\n";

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
};

// Fills `options`; on a usage error returns its description.
std::optional<std::string> ParseArguments(std::span<const std::string> args, Options& options) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
      if (options.zip) return "more than one ZIP code given";
      options.zip = arg;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string> inline_value;
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
      inline_value = std::string(name.substr(equals + 1));
      name = name.substr(0, equals);
    }
    auto flag = [&](bool& target) -> std::optional<std::string> {
      if (inline_value) return std::string(name) + " takes no value";
      target = true;
      return std::nullopt;
    };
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
    } else {
      problem = "unknown option " + std::string(name);
    }
    if (problem) return problem;
  }
  if (options.help || options.version) return std::nullopt;

  if (options.data_dir && options.data_dir->empty()) return "--data-dir needs a directory";
  const bool city_form = options.city || options.state;
  if (options.threads_text) {
    const std::string& text = *options.threads_text;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(),
                                           options.threads);
    if (ec != std::errc() || end != text.data() + text.size() || options.threads < 1 ||
        options.threads > 256) {
      return "--threads needs a number from 1 to 256";
    }
    if (!options.batch) return "--threads needs --batch";
  }
  if (options.batch) {
    if (options.zip || city_form) return "--batch takes its queries from standard input";
    return std::nullopt;
  }
  if (options.zip && city_form) return "give either a ZIP code or --city and --state";
  if (city_form) {
    if (!options.city) return "--state needs --city";
    if (!options.state) return "--city needs --state";
    if (TrimBlanks(*options.city).empty() || TrimBlanks(*options.state).empty()) {
      return "the city and the state must not be blank";
    }
    return std::nullopt;
  }
  if (!options.zip) return "no query given";
  if (TrimBlanks(*options.zip).empty()) return "the ZIP code must not be blank";
  return std::nullopt;
}

// The query a batch line asks for; nullopt for a line that asks nothing.
std::optional<Query> QueryOfLine(std::string_view line) {
  Query query;
  if (const auto tab = line.find('\t'); tab != std::string_view::npos) {
    query.kind = Query::Kind::kCity;
    query.city_text = line.substr(0, tab);
    query.state_text = line.substr(tab + 1);
    if (TrimBlanks(query.city_text).empty() || TrimBlanks(query.state_text).empty()) {
      return std::nullopt;
    }
  } else {
    query.zip_text = line;
    if (TrimBlanks(query.zip_text).empty()) return std::nullopt;
  }
  return query;
}

std::string AnswerLine(const Lookup& lookup, bool json, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto query = QueryOfLine(line);
  if (!query) return {};
  const Answer answer = lookup.Run(*query, json);
  if (!json) return FormatTabbed(answer);
  return answer.found() ? FormatJson(answer) : FormatJsonError(answer.message());
}

// Queries are answered in blocks: the lines at hand (up to a limit) are shared out among
// the threads, and the answers written in input order before more input is read.
int RunBatch(const Lookup& lookup, bool json, unsigned threads, std::istream& in,
             std::ostream& out) {
  // Lines are answered in groups, each group's answers gathered into one text. A JSON
  // answer carries a hundred match lines, so its blocks and groups are kept smaller.
  const std::size_t block_limit = json ? 512 : 16384;
  const std::size_t group_size = json ? 16 : 64;
  std::vector<std::string> lines(block_limit);
  std::vector<std::string> group_answers(block_limit / group_size);
  std::size_t count = 0;
  WorkPool pool(threads);
  const std::function<void(std::size_t)> answer_group = [&](std::size_t group) {
    std::string& text = group_answers[group];
    text.clear();
    const std::size_t end = std::min(count, (group + 1) * group_size);
    for (std::size_t i = group * group_size; i < end; ++i) {
      text += AnswerLine(lookup, json, lines[i]);
      text += '\n';
    }
  };
  while (true) {
    count = 0;
    while (count < block_limit && std::getline(in, lines[count])) {
      ++count;
      if (in.rdbuf()->in_avail() <= 0) break;  // nothing more at hand: answer these
    }
    if (count == 0) break;
    const std::size_t groups = (count + group_size - 1) / group_size;
    pool.ForEach(groups, answer_group);
    for (std::size_t group = 0; group < groups; ++group) out << group_answers[group];
  }
  out.flush();
  return kExitFound;
}

int RunSingle(const Lookup& lookup, const Options& options, std::ostream& out,
              std::ostream& err) {
  Query query;
  if (options.zip) {
    query.zip_text = *options.zip;
  } else {
    query.kind = Query::Kind::kCity;
    query.city_text = *options.city;
    query.state_text = *options.state;
  }
  const Answer answer = lookup.Run(query, true);
  if (!answer.found()) {
    const FileStatus& file = answer.result.file_status;
    if (!file.ok()) err << file.Describe() << '\n';
    err << answer.message() << '\n';
    return kExitLookupFailed;
  }
  if (options.json) {
    out << FormatJson(answer) << '\n';
  } else {
    out << FormatText(answer);
  }
  return kExitFound;
}

}  // namespace

int RunLookup(std::span<const std::string> args, const std::filesystem::path& default_data_dir,
              std::istream& in, std::ostream& out, std::ostream& err) {
  Options options;
  if (const auto problem = ParseArguments(args, options)) {
    err << kProgram << ": " << *problem << '\n' << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    out << kUsage << '\n' << kHelp;
    return kExitFound;
  }
  if (options.version) {
    out << kProgram << " (Pelmora) " << PELMORA_VERSION << '\n';
    return kExitFound;
  }

  DataFiles files(options.data_dir ? std::filesystem::path(*options.data_dir)
                                   : default_data_dir);
  if (const auto missing = files.MissingRequiredFiles(); !missing.empty()) {
    err << kProgram << ": data files missing in " << files.directory().string() << ":";
    for (const std::string& name : missing) err << ' ' << name;
    err << '\n';
    return kExitDataMissing;
  }
  if (options.batch) {
    // A long run reads the files once; single queries open them per lookup step.
    files.HoldInMemory();
    const unsigned threads =
        options.threads != 0 ? options.threads
                             : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    return RunBatch(Lookup(std::move(files)), options.json, threads, in, out);
  }
  return RunSingle(Lookup(std::move(files)), options, out, err);
}

}  // namespace pelmora::lookup
