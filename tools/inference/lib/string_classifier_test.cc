// StringClassifier against the detector chain it stands in for: the same type,
// and the same text named as read only in part, for every text around the
// forms it recognises (each character replaced, added or cut off, every value
// of each two-digit field, every month's last days in leap and common years,
// embedded NULs, tails that a date or datetime read drops), under the default
// patterns and under others, classified once and again from the kept result.
#include "tools/inference/lib/string_classifier.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/runtime/boot.h"

namespace kiv {
namespace {

std::string Describe(const InferredType& t) {
  std::string out = std::to_string(t.value.index());
  if (const auto* d = std::get_if<InferredDecimal>(&t.value)) {
    out += " " + std::to_string(d->precision) + "," + std::to_string(d->scale) + " " +
           (d->separator ? std::string(1, *d->separator) : "none");
  }
  const DroppedText* dropped = nullptr;
  if (const auto* s = std::get_if<TimeStampKind>(&t.value)) {
    out += s->local ? " local" : " zoned";
    dropped = &s->offset;
  }
  if (const auto* d = std::get_if<DateKind>(&t.value)) dropped = &d->dropped;
  if (const auto* d = std::get_if<DateTimeKind>(&t.value)) dropped = &d->dropped;
  if (dropped != nullptr && dropped->length != 0) {
    out += " drops after " + std::to_string(dropped->kept) + " of '" +
           std::string(dropped->text, dropped->length) + "'" + (dropped->cut ? "..." : "");
  }
  if (const auto* s = std::get_if<std::string>(&t.value)) out += " '" + *s + "'";
  return out;
}

std::set<std::string> Texts() {
  const std::vector<std::string> forms = {
      "2024-01-31",
      "2024-02-29",
      "2023-02-29",
      "0000-12-31",
      "9999-01-01",
      "2024-01-31 10:20:30",
      "2024-01-31 23:59:59.123456789",
      "2024-02-30 00:00:00",
      "2024-01-31T10:20:30",
      "2024-04-30T10:20:30.5",
      "2024-01-31T10:20:30.123456789",
      "2024-01-31T10:20:30.1234567890",
      "2024-01-31T10:20:30Z",
      "2024-01-31T10:20:30+01:00",
      "2024-01-31T10:20:30.25-05:30",
      "2024-01-31T10:20:30-00:00",
      "2024-01-31T10:20:30+00:30",
      "2024-01-31T10:20:30+0100",
      "2024-01-31T23:59:60Z",
      "10:20:30",
      "23:59:59.5",
      "00:00:00.123456789",
      "23:59:60",
      "24:00:00",
      "123:04:05",
      "-1:00:00",
      "12.50",
      "1,5",
      "007",
      "-0",
      "0.500",
      "-.5",
      "5.",
      "1000",
      "-0,0",
      "12345678901234567890123456789012",
      "123456789012345678901234567890123",
      "customer 7",
      "",
      // Read as a date or datetime whose end is dropped.
      "2024-01-31 10:20",
      "2024-01-31T10:20",
      "2024-01-31 10:20:30Z",
      "2024-01-31 10:20:30+01:00",
      "2024-01-31 10:20:30.5+01:00",
      "2024-01-31T10:20:30+0100x",
      "2024-01-31x",
      "2024-01-31 \t",
      "2024-01-31 10:20:30 ",
  };
  const std::string alphabet = std::string("0123456789-: T.Z+,/x") + '\0';
  std::set<std::string> texts;
  for (const std::string& f : forms) {
    texts.insert(f);
    texts.insert(" " + f);
    texts.insert(f + " ");
    for (size_t i = 0; i < f.size(); ++i) texts.insert(f.substr(0, i));
    for (size_t i = 0; i <= f.size(); ++i) {
      for (const char c : alphabet) {
        std::string added = f;
        added.insert(i, 1, c);
        texts.insert(added);
        if (i == f.size()) continue;
        std::string replaced = f;
        replaced[i] = c;
        texts.insert(replaced);
      }
    }
  }
  // Tails longer than the part of the text kept.
  for (const char* form : {"2024-01-31 ", "2024-01-31 10:20:30.", "2024-01-31T"}) {
    for (const size_t n : {40, 53, 54, 55, 80}) texts.insert(form + std::string(n, '7'));
  }
  // Every value of each two-digit field.
  const std::pair<std::string, std::vector<size_t>> fields[] = {
      {"2024-01-31T10:20:30+01:00", {2, 5, 8, 11, 14, 17, 20, 23}},
      {"2024-01-31T10:20:30", {5, 8, 11, 14, 17}},
      {"2024-01-31 10:20:30", {5, 8, 11, 14, 17}},
      {"2024-01-31", {0, 5, 8}},
      {"10:20:30.5", {0, 3, 6}},
      {"10:20:30", {0, 3, 6}},
  };
  for (const auto& [form, at] : fields) {
    for (const size_t p : at) {
      for (int v = 0; v < 100; ++v) {
        std::string t = form;
        t[p] = static_cast<char>('0' + v / 10);
        t[p + 1] = static_cast<char>('0' + v % 10);
        texts.insert(t);
      }
    }
  }
  // The last days of every month, in leap and common years.
  for (const char* year : {"2023", "2024", "1900", "2000", "0000"}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 28; day <= 32; ++day) {
        char date[32];
        std::snprintf(date, sizeof date, "%s-%02d-%02d", year, month, day);
        texts.insert(date);
        texts.insert(std::string(date) + "T12:00:00");
        texts.insert(std::string(date) + "T12:00:00Z");
      }
    }
  }
  return texts;
}

TEST(StringClassifier, TypesOfTheDetectorChain) {
  Boot("string_classifier_test");
  std::vector<InferenceSettings> settings(6);
  settings[1].datePattern = "%d.%m.%Y";
  settings[2].dateTimePattern = "%Y-%m-%dT%H:%M:%S";
  settings[3].timeStampPattern = "%Y-%m-%d %H:%M:%E*S%Ez";
  settings[4].timePattern = "%H.%M.%S";
  settings[5].timeNanoPattern = "%H:%M:%E3S";
  const std::set<std::string> texts = Texts();
  for (size_t n = 0; n < settings.size(); ++n) {
    g_InferenceSettings = settings[n];
    StringClassifier classifier;
    for (int round = 0; round < 2; ++round) {
      for (const std::string& text : texts) {
        const std::string expected = Describe(ClassifyString(text.c_str(), false));
        ASSERT_EQ(Describe(classifier.Classify(text.c_str(), text.size())), expected)
            << "settings " << n << ", text '" << text << "' (" << text.size() << " bytes)";
      }
    }
  }
  g_InferenceSettings = InferenceSettings();
}

}  // namespace
}  // namespace kiv
