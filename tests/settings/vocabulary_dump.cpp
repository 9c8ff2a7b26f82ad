// Prints the settings' vocabulary and the number rule's readings as text:
// every row of the table of settings with its choices, every kind's words,
// and what the rule reads in a set of texts. Built natively and with
// emscripten (emscripten_test.sh), the two outputs must be the same: a
// settings page in a browser shows what the hosts take.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "settings/kinds.h"
#include "settings/numbers.h"
#include "settings/setting_options.h"

namespace quindle {
namespace {

void Kinds(const char* what, const TKindList& list) {
  for (const TKind& kind : list) std::printf("%s %d %s|%s\n", what, kind.Code, kind.Label, kind.Keyword);
  std::printf("%s random %d max %d\n", what, list.RandomCode, list.MaxCode());
}

int Main() {
  for (const TSettingOption& o : SettingOptions()) {
    std::printf("%s kind %d low %.17g high %.17g default %.17g step %.17g unit '%s' label '%s' dialog '%s' (%s) "
                "inverted %d command line %d expects '%s'\n",
                o.name, static_cast<int>(o.kind), o.low, o.high, o.fallback, o.step, o.unit, o.label, o.dialogLabel,
                ShownLabel(o.dialogLabel).c_str(), o.dialogInverted, o.commandLine, ExpectedValue(o).c_str());
    for (int i = 0; i < o.choiceCount; ++i)
      std::printf("  %s %d %s\n", o.choices[i].name, o.choices[i].code, o.choices[i].label);
  }
  Kinds("grid", GridTypes);
  Kinds("nodes", NodeShapes);
  Kinds("links", LinkKinds);
  Kinds("color-mode", ColorModes);
  const char* texts[] = {"3", "+3", "-3", "007", "0000000000000000000000003", "-0", "2147483647", "2147483648",
                         "-2147483648", "-2147483649", "4294967295", "4294967296", "18446744073709551615",
                         "18446744073709551616", "-9223372036854775808", "", "+", " 3", "3 ", "0x3", "3e0", "3.0",
                         ".25", "0.2", "0.200", "1.", "-0.0", "0.1234567890123456789", "0..2", "nan", "1e-1"};
  for (const char* text : texts) {
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    double d = 0;
    const bool a = ParseWhole(text, i32), b = ParseWhole(text, i64), c = ParseWhole(text, u64),
               e = ParseDecimal(text, -1e300, 1e300, d);
    std::printf("'%s' int32 %d %" PRId32 " int64 %d %" PRId64 " uint64 %d %" PRIu64 " decimal %d %.17g\n", text, a, i32,
                b, i64, c, u64, e, d);
    for (const TSettingOption& o : SettingOptions()) {
      if (o.kind != TValueKind::Integer && o.kind != TValueKind::Real) continue;
      double v = -1;
      const bool taken = ParseSettingValue(o, text, v);
      std::printf("  %s %d %.17g\n", o.name, taken, v);
    }
  }
  return 0;
}

}  // namespace
}  // namespace quindle

int main() { return quindle::Main(); }
