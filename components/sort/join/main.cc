// main of libkivjoin: options, definitions, key checks, inputs, the
// mapping's Init, the join loop and the exit status.
#include <fcntl.h>
#include <getopt.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/definitions/field_matching.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/logger.h"
#include "common/runtime/process_objects.h"
#include "common/runtime/string_helpers.h"
#include "common/runtime/xml_base.h"
#include "common/runtime/type_traits_options.h"
#include "components/sort/join/join.h"

namespace kiv {
namespace {

// The library's share of the process-wide objects: one instance per process.
struct LibraryStart {
  // Runs while the library's static objects are constructed, so the process objects are registered
  // before main calls Boot.
  LibraryStart() {
    internal::RegisterProcessObjects();
    (void)XmlBase::_documentTag.size();
    (void)XmlBase::_recordTag.size();
    (void)XmlBase::_vectorElementTag.size();
  }
} g_libraryStart;

// Settings::type indexes this table and kLoops alike, so both must keep the same order. CheckKeys
// tests for 4, cross, by number, and the search for the -t word stops at 5; a new type touches all
// of these.
const char* const kTypeWords[] = {"left", "right", "inner", "outer", "cross"};
using Loop = int (*)(Side&, Side&, Out&);
const Loop kLoops[] = {LeftJoin, RightJoin, InnerJoin, OuterJoin, CrossJoin};

// Codes for options without a short letter. They start at 1000, above the character codes and the
// 1 that getopt_long returns for a positional word, so the switch can tell them apart.
enum LongOnly : int {
  KEY_LEFT = 1000,
  KEY_RIGHT,
  LEFT_TEXT_INPUT,
  RIGHT_TEXT_INPUT,
  ALLOW_MISSING_SEPARATOR,
  UNBUFFERED,
  DEBUG_FILE,
};

// An option with a letter here must also stand in the short option string of ParseCommandLine,
// with a colon if it takes an argument. The null row ends the table.
const option kOptions[] = {
    {"left-definition", required_argument, nullptr, 'L'},
    {"right-definition", required_argument, nullptr, 'R'},
    {"output-definition", required_argument, nullptr, 'd'},
    {"key-left", required_argument, nullptr, KEY_LEFT},
    {"key-right", required_argument, nullptr, KEY_RIGHT},
    {"type", required_argument, nullptr, 't'},
    {"text-input", no_argument, nullptr, 'x'},
    {"left-text-input", no_argument, nullptr, LEFT_TEXT_INPUT},
    {"right-text-input", no_argument, nullptr, RIGHT_TEXT_INPUT},
    {"text-output", no_argument, nullptr, 'y'},
    {"allow-missing-separator-at-eof", no_argument, nullptr, ALLOW_MISSING_SEPARATOR},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"check-sort", no_argument, nullptr, 'c'},
    {"unbuffered", no_argument, nullptr, UNBUFFERED},
    {"debug-file", required_argument, nullptr, DEBUG_FILE},
    {nullptr, 0, nullptr, 0},
};

// The word getopt_long rejected: the last one it consumed, or "-" and the
// letter of an unknown short option inside a cluster.
std::string RejectedWord(int argc, char** argv) {
  // optind is the next word to scan, so the one before it was consumed last. Inside a cluster in
  // the first word optind is still 1, and index 0 would be the program name; word 1 is taken
  // instead.
  const int index = optind - 1 < argc ? optind - 1 : argc - 1;
  const char* word = argv[index > 0 ? index : 1];
  if (optopt != 0 && word[0] == '-' && word[1] != '-' && word[1] != '\0' &&
      std::strchr(word + 1, optopt) == nullptr)
    return std::string("-") + static_cast<char>(optopt);
  return word;
}

// Choices kept until the whole command line is read; keys, text flags and the output definition go
// straight into Side, Out and Registry instead. leftGiven and rightGiven are set when a definition
// file is taken, not by -L or -R, so Run tests them together with the inline flags.
struct Settings {
  std::string leftText, rightText;
  bool leftInline = false, rightInline = false;
  bool leftGiven = false, rightGiven = false;  // inline or a definition file
  bool outputDone = false;
  std::string leftPath, rightPath;
  std::string debugFile;
  // Index into kTypeWords; 0 makes a left join the default.
  int type = 0;
};

// Returns false so that a check can log and leave in one statement. In Run that false would turn
// into exit status 0, so there the comma operator drops it and kFailureStatus is returned.
bool Fail(const std::string& message) {
  g_Logger->Log(FAIL, message);
  return false;
}

// Clears the list first, so a repeated key option replaces the earlier keys instead of adding to
// them.
bool ParseKeys(const char* text, std::vector<TypeTraitsParser::Key>& keys) {
  keys.clear();
  if (auto error = TypeTraitsParser::ParseSortKeys(text, keys)) return Fail(*error);
  return true;
}

// Works in two passes: options first, while positional words are collected, then the words. What a
// word means depends on which definitions the options gave, and those options may follow it on the
// command line.
bool ParseCommandLine(int argc, char** argv, Settings& s, Side& left, Side& right, Out& out) {
  opterr = 0;
  optind = 1;
  int code;
  std::vector<std::string> positional;
  // The leading minus returns positional words in place as code 1, and the colon makes a missing
  // argument come back as ':' instead of '?'.
  while ((code = getopt_long(argc, argv, "-:L:R:d:t:xyic", kOptions, nullptr)) != -1) {
    // Set by the flag options; the line after the switch then logs the long name, also when the
    // short letter was used.
    const char* echo = nullptr;
    switch (code) {
      case 1:
        positional.emplace_back(optarg);
        break;
      case 'L':
        s.leftText = optarg;
        s.leftInline = true;
        break;
      case 'R':
        s.rightText = optarg;
        s.rightInline = true;
        break;
      // Parsed at once, unlike -L and -R, whose text waits for Run; clearing first lets a later -d
      // replace an earlier one.
      case 'd':
        out.definition.clear();
        if (!ProcessOutputFieldDefinitions(optarg, true, Mapping::OUTPUT_RECORD_SIZE,
                                           out.definition))
          return false;
        s.outputDone = true;
        break;
      case KEY_LEFT:
        if (!ParseKeys(optarg, left.keys)) return false;
        break;
      case KEY_RIGHT:
        if (!ParseKeys(optarg, right.keys)) return false;
        break;
      case 't': {
        int t = 0;
        while (t < 5 && std::strcmp(kTypeWords[t], optarg) != 0) ++t;
        if (t == 5) return Fail("Unknown join type: '" + std::string(optarg) + "'.");
        s.type = t;
        break;
      }
      case 'x':
        left.textInput = right.textInput = true;
        echo = "text-input";
        break;
      case LEFT_TEXT_INPUT:
        left.textInput = true;
        echo = "left-text-input";
        break;
      case RIGHT_TEXT_INPUT:
        right.textInput = true;
        echo = "right-text-input";
        break;
      case 'y':
        Registry::_textOutput = true;
        echo = "text-output";
        break;
      case ALLOW_MISSING_SEPARATOR:
        g_TypeTraitsOptions->allowMissingSeparatorAtEof = true;
        echo = "allow-missing-separator-at-eof";
        break;
      case 'i':
        Registry::_ignoreCase = true;
        echo = "ignore-case";
        break;
      case 'c':
        Registry::_checkSort = true;
        echo = "check-sort";
        break;
      case UNBUFFERED:
        Registry::_unbuffered = true;
        echo = "unbuffered";
        break;
      case DEBUG_FILE:
        s.debugFile = optarg;
        g_Logger->Info("debug-file", optarg);
        break;
      case ':':
        return Fail("Option '" + RejectedWord(argc, argv) + "' requires an argument.");
      default:
        return Fail("Unrecognized option: '" + RejectedWord(argc, argv) + "'.");
    }
    if (echo != nullptr) g_Logger->Info(echo, "");
  }
  // Words fill the open places in a fixed order: left, right and output definition, then left and
  // right input. With -L given, the words r.qrd o.qrd a b are the right definition, the output
  // definition and the two inputs; with -L, -R and -d given, a and b are the inputs at once.
  for (const std::string& arg : positional) {
    if (s.leftText.empty() && !s.leftInline) {
      s.leftGiven = true;
      if (auto error = LoadFileToString(arg, s.leftText)) return Fail("(left) " + *error);
    } else if (s.rightText.empty() && !s.rightInline) {
      s.rightGiven = true;
      if (auto error = LoadFileToString(arg, s.rightText)) return Fail("(right) " + *error);
    } else if (!s.outputDone) {
      std::string text;
      if (auto error = LoadFileToString(arg, text)) return Fail("(output) " + *error);
      if (!ProcessOutputFieldDefinitions(text, false, Mapping::OUTPUT_RECORD_SIZE, out.definition))
        return false;
      s.outputDone = true;
    } else if (s.leftPath.empty()) {
      s.leftPath = arg;
    } else if (s.rightPath.empty()) {
      s.rightPath = arg;
    }
  }
  return true;
}

// Runs after both sides' definitions are processed, because it reads their keyDataSets. The counts
// are compared first, so the tests of left.keys below hold for the right side too and the loop can
// index both.
bool CheckKeys(const Settings& s, const Side& left, const Side& right) {
  if (left.keys.size() != right.keys.size()) {
    g_Logger->Log(FAIL, "Different number of keys on left and right side: %lu:%lu.",
                  static_cast<unsigned long>(left.keys.size()),
                  static_cast<unsigned long>(right.keys.size()));
    return false;
  }
  if (s.type == 4 && !left.keys.empty()) return Fail("Join type is 'cross', but keys are defined.");
  if (s.type != 4 && left.keys.empty()) return Fail("No keys defined.");
  for (size_t k = 0; k < left.keys.size(); ++k) {
    const TypeTraits& l = *left.keyDataSets[k]->type;
    const TypeTraits& r = *right.keyDataSets[k]->type;
    if (!l.MemoryComparable(r))
      return Fail("Different key data type on left and right side: '" + l.GetFullName({}) + "':'" +
                  r.GetFullName({}) + "'.");
  }
  return true;
}

FILE* OpenInput(Side& side, const std::string& path) {
  FILE* file = OpenInputFile(path.c_str());
  if (file == nullptr) {
    // Saved before the message is built, which could change errno.
    const int error = errno;
    g_Logger->Log(FAIL, std::string("(") + side.name + ") " + CantOpenInputFile(path, error));
  }
  return file;
}

// Steps 2 to 14 of a run; the exit status.
int Run(int argc, char** argv, const std::array<bool, 16>& openAtStart) {
  Side left("left");
  Side right("right");
  Out out;
  out.openAtStart = openAtStart;
  Settings s;
  if (!ParseCommandLine(argc, argv, s, left, right, out)) return kFailureStatus;
  if (!s.leftGiven && !s.leftInline) return Fail("(left) " + NoDefinitionGiven("-L")), kFailureStatus;
  if (!ProcessInputFieldDefinitions(s.leftText, s.leftInline, Mapping::LEFT_RECORD_SIZE, left))
    return kFailureStatus;
  if (!s.rightGiven && !s.rightInline)
    return Fail("(right) " + NoDefinitionGiven("-R")), kFailureStatus;
  if (!ProcessInputFieldDefinitions(s.rightText, s.rightInline, Mapping::RIGHT_RECORD_SIZE,
                                    right) ||
      !CheckKeys(s, left, right))
    return kFailureStatus;
  if (!s.outputDone) return Fail("(output) " + NoDefinitionGiven("-d")), kFailureStatus;
  if (s.leftPath.empty() || s.rightPath.empty()) {
    Fail(s.leftPath.empty() ? "(left) Unspecified input file." : "(right) Unspecified input file.");
    return kFailureStatus;
  }
  const bool debug = !s.debugFile.empty();
  left.input = IFileInput::Create(nullptr, Registry::_unbuffered, debug, false);
  right.input = IFileInput::Create(nullptr, Registry::_unbuffered, debug, false);
  left.debugFile = right.debugFile = s.debugFile;
  FILE* leftFile = OpenInput(left, s.leftPath);
  if (leftFile == nullptr) return kFailureStatus;
  FILE* rightFile = OpenInput(right, s.rightPath);
  if (rightFile == nullptr) {
    // The Files guard below does not exist yet, so the left file is closed by hand.
    std::fclose(leftFile);
    return kFailureStatus;
  }
  // Closed when leaving, whatever the way out.
  struct Files {
    FILE* left;
    FILE* right;
    ~Files() {
      std::fclose(left);
      std::fclose(right);
    }
  } files{leftFile, rightFile};
  left.input->SetFile(leftFile);
  right.input->SetFile(rightFile);
  // The field matching below takes the values of all three records, so they are set up first.
  left.record.Init(left.definition);
  right.record.Init(right.definition);
  out.record.Init(out.definition);
  {
    SlotPairs compareLeft, compareRight, assignLeft, assignRight;
    FindAutoCompareFields(left.definition, right.definition, left.record.values,
                          right.record.values, compareLeft, compareRight);
    FindAutoAssignFields(left.definition, out.definition, left.record.values, out.record.values,
                         assignLeft, "auto-map fields (left)");
    FindAutoAssignFields(right.definition, out.definition, right.record.values, out.record.values,
                         assignRight, "auto-map fields (right)");
    out._mapping.Init(left.record.values.data(), right.record.values.data(),
                      out.record.values.data(), compareLeft, compareRight, assignLeft, assignRight);
  }
  int result;
  {
    ScopedTimeProfiler profiler("join");
    g_Logger->Info("type", kTypeWords[s.type]);
    result = kLoops[s.type](left, right, out);
  }
  // If the loop ended normally, RunLoop has already closed the outputs and this returns true at
  // once. After a stop by the mapping, this call flushes and closes them.
  if (!out.Close() && result == 0) result = 1;
  // Code 0 of a mapping's stop arrives as 1 and gives kFailureStatus, code 1 arrives as 2 and
  // gives 22, and code 2 arrives as 3 and gives 0.
  return result == 0 ? 0 : result == 1 ? kFailureStatus : result == 2 ? 22 : 0;
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
  // Descriptors the caller passed open, before anything is opened here.
  std::array<bool, 16> openAtStart{};
  // Descriptor 0 stays false, and Out turns it down by itself. The 16 entries match the range 0 to
  // 15 that Out accepts.
  for (int fd = 1; fd < 16; ++fd) openAtStart[fd] = fcntl(fd, F_GETFD) != -1;
  kiv::Boot("kiv_join");
  // A closed pipe is a write failure, reported, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  // RunLoop handles a mapping's stop only inside the join loop; one thrown elsewhere, such as in
  // the mapping's Init, would end here as a failure.
  try {
    return kiv::Run(argc, argv, openAtStart);
  } catch (const kiv::internal::output_failure&) {
    return kiv::kFailureStatus;  // already logged
  } catch (...) {
    kiv::internal::LogCurrentException();
    return kiv::kFailureStatus;
  }
}
