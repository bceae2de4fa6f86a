// json_to_qrd: reads sample JSON (top-level objects, or one top-level array of
// objects) from standard input and prints a record definition describing it:
// one field per member name in first-seen order, typed from the values.
#include <cstdio>
#include <memory>
#include <string>

#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/logger.h"
#include "tools/inference/lib/definition_builder.h"
#include "tools/inference/lib/definition_output.h"
#include "tools/inference/lib/json_sample_reader.h"
#include "tools/inference/lib/program_options.h"

namespace {

// Long-only options get codes from 1000 up, out of reach of the character codes 's' and 'q' that
// share the same switch; kDateTime is 1001 and kOutputSeparator 1006.
enum : int {
  kDate = 1000,
  kDateTime,
  kTimeStamp,
  kTime,
  kTimeNano,
  kNull,
  kOutputSeparator,
};

// Returns the failure status so that callers can log and leave main in a single return statement.
int fail(const std::string& message) {
  kiv::g_Logger->Log(kiv::FAIL, message);
  return kiv::kFailureStatus;
}

}  // namespace

// Options are parsed first, because the separator setting is consulted again once the fields
// exist. The reader then consumes all of stdin before any field is built, and the definition is
// written last, so a read or typing error returns before WriteDefinition is reached.
int main(int argc, char** argv) {
  kiv::Boot("json_to_qrd");
  kiv::InferenceSettings& settings = kiv::g_InferenceSettings;
  std::optional<std::string> outputSeparator;

  const std::vector<option> options = {
      {"separator", required_argument, nullptr, 's'},
      {"quote", required_argument, nullptr, 'q'},
      {"date", required_argument, nullptr, kDate},
      {"datetime", required_argument, nullptr, kDateTime},
      {"timestamp", required_argument, nullptr, kTimeStamp},
      {"time", required_argument, nullptr, kTime},
      {"time_ns", required_argument, nullptr, kTimeNano},
      {"null", required_argument, nullptr, kNull},
      {"output-separator", required_argument, nullptr, kOutputSeparator},
  };
  // Values land in the global inference settings through the reference, except the output
  // separator, which stays local to main. Returning true is the result for every code, including
  // an ignored empty argument.
  const auto onOption = [&](int code, const char* arg) {
    const auto echo = [](const char* name, const std::string& value) {
      kiv::g_Logger->Info(name, value);
    };
    switch (code) {
      case 's':
        // An empty argument leaves the separator as it was and logs nothing, so FirstCharacter is
        // not called on an empty string.
        if (*arg == '\0') break;
        settings.separator = kiv::FirstCharacter("Separator", arg);
        echo("separator", std::string(1, *settings.separator));
        break;
      case 'q':
        if (*arg == '\0') break;
        settings.quote = kiv::FirstCharacter("Quote", arg);
        echo("quote", std::string(1, *settings.quote));
        break;
      case kDate:
        // The assignment yields the stored setting, so the log shows what was actually kept.
        echo("date", settings.datePattern = arg);
        break;
      case kDateTime:
        echo("datetime", settings.dateTimePattern = arg);
        break;
      case kTimeStamp:
        echo("timestamp", settings.timeStampPattern = arg);
        break;
      case kTime:
        echo("time", settings.timePattern = arg);
        break;
      case kTimeNano:
        echo("time_ns", settings.timeNanoPattern = arg);
        break;
      case kNull:
        settings.nullToken = arg;
        echo("null", arg);
        break;
      case kOutputSeparator:
        outputSeparator = arg;
        echo("output-separator", arg);
        break;
    }
    return true;
  };
  // The leading colon is the getopt convention for reporting a missing argument as ':' instead of
  // '?'.
  if (!kiv::ParseProgramOptions(argc, argv, ":s:q:", options, onOption)) return kiv::kFailureStatus;

  unsigned long objects = 0;
  kiv::IntervalStats stats(objects);
  // Runs as the reader's callback; the count is raised before Tick.
  kiv::JsonSampleReader reader(stdin, [&] {
    ++objects;
    stats.Tick();
  });
  if (auto error = reader.Read()) return fail(*error);

  kiv::TypeTraitsCollection fields;
  try {
    // Every field is built with the same total object count, whichever objects it appeared in.
    for (const kiv::OrderedField& f : kiv::FieldsInFirstSeenOrder(reader.Result()))
      fields.push_back(kiv::BuildMemberTypeTraits(f, reader.Result().objects));
  } catch (const kiv::ValueError& e) {
    return fail(e.what());
  }
  // A break in member order only warns; the definition is still written.
  if (const auto& order = reader.OrderBreak())
    kiv::WarnMemberOrder(order->member, order->after,
                         "object no. " + std::to_string(order->object));
  // Input that yields no fields skips this, since back() on an empty collection is undefined.
  if (!fields.empty()) {
    fields.back()->lastField = true;
    // With a separator such as ',' set, the last field ends in a newline instead, closing the
    // record.
    if (settings.separator) fields.back()->SetSeparator('\n');
  }
  kiv::TypeTraitsToStringContext context;
  context.inlineForm = false;
  // Only an absent option gives the single space; an explicitly empty output separator is kept as
  // empty.
  context.itemSeparator = outputSeparator.value_or(" ");
  context.depth = 0;
  context.effectiveSettings = false;
  context.defaultFormats = true;
  if (auto error = kiv::WriteDefinition(fields, context, std::nullopt, true)) return fail(*error);
  stats.Success();
  return 0;
}
