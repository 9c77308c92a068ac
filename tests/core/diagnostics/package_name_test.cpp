/*
 * Pins down the names MakeNumberedName gives to new packages. A fixed clock supplies the date, the
 * files written into a temporary directory supply the numbers already taken, and request type and
 * vendor fill the rest. An empty string is the answer when no name can be made.
 */
#include "core/diagnostics/package_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_home.h"

namespace vl {
namespace {

TEST(PackageName, NumbersAfterTheFilesThere) {
  test::TempDir dir;
  FixedClock clock({{2026, 10, 31}, 9, 0, 0});
  // 6AVP is the last digit of 2026, month 10 as A, day 31 as V, and P for a problem report. The
  // extension is the vendor in base 36: 100 = 2 × 36 + 28, and 28 is S, so 02S.
  EXPECT_EQ(MakeNumberedName(dir.path(), RequestType::kProblemReport, 100, clock), "6AVP-001.02S");
  dir.Write("6AVP-003.02S", "");
  dir.Write("6AVP-002.02S", "");
  dir.Write("6AVP-009.02T", "");   // another vendor
  dir.Write("6AVH-012.02S", "");   // another type
  dir.Write("6AVP-0123.02S", "");  // not 12 characters
  // The highest matching number counts, not the first gap: 001 is free, yet 003 leads to 004.
  EXPECT_EQ(MakeNumberedName(dir.path(), RequestType::kProblemReport, 100, clock), "6AVP-004.02S");
  dir.Write("6avp-007.02s", "");
  EXPECT_EQ(MakeNumberedName(dir.path(), RequestType::kProblemReport, 100, clock), "6AVP-008.02S")
      << "letters match in either case, as on DOS";
  EXPECT_EQ(MakeNumberedName(dir.path() + "missing/", RequestType::kProblemReport, 100, clock),
            "6AVP-001.02S");
}

TEST(PackageName, CountingGoesOnPast999AndNeverGivesAnExistingName) {
  test::TempDir dir;
  FixedClock clock({{2026, 10, 31}, 9, 0, 0});
  dir.Write("6AVP-999.02S", "");
  EXPECT_EQ(MakeNumberedName(dir.path(), RequestType::kProblemReport, 100, clock), "6AVP-1000.02S");
  dir.Write("6AVP-1000.02S", "the thousandth");
  EXPECT_EQ(MakeNumberedName(dir.path(), RequestType::kProblemReport, 100, clock), "6AVP-1001.02S")
      << "the thousandth package is never replaced";
  dir.Write("6avp-12345.02s", "");
  dir.Write("6AVP-99999.02T", "");  // another vendor
  dir.Write("6AVP-0123.02S", "");   // leading zero: not a number the program writes
  dir.Write("6AVP-12x45.02S", "");  // not a number
  EXPECT_EQ(MakeNumberedName(dir.path(), RequestType::kProblemReport, 100, clock),
            "6AVP-12346.02S");
  dir.Write("6AVP-999999999.02S", "");
  // The next number would need ten digits, so no name comes back.
  EXPECT_EQ(MakeNumberedName(dir.path(), RequestType::kProblemReport, 100, clock), "")
      << "the numbers have run out";
}

TEST(PackageName, ADirectoryThatCannotBeListedStillGetsAFreeName) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists directories whatever their mode";
  test::TempDir dir;
  FixedClock clock({{2026, 10, 31}, 9, 0, 0});
  dir.Write("6AVP-001.02S", "");
  dir.Write("6AVP-002.02S", "");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0300), 0);  // names can be looked up, not listed
  // Without a listing the names have to be tried one by one: 001 and 002 exist, 003 is free. The
  // result is kept until the mode is restored.
  std::string name = MakeNumberedName(dir.path(), RequestType::kProblemReport, 100, clock);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  EXPECT_EQ(name, "6AVP-003.02S");
}

TEST(PackageName, PartsOfTheName) {
  test::TempDir dir;
  struct Case {
    CivilDate date;
    int16_t type;
    int32_t vendor;
    const char* name;
  } cases[] = {
      {{2029, 1, 1}, 1, 0, "911H-001.000"},
      {{2030, 12, 9}, 2, 35, "0C9I-001.00Z"},
      {{2031, 9, 30}, 3, 46655, "19UF-001.ZZZ"},
      {{2032, 2, 10}, 4, 46656, "22AR-001.000"},    // loses its high digit
      {{2033, 3, 15}, 4, 65535, "33FR-001.EKF"},    // 65535 − 46656 = 18879
      {{2034, 4, 16}, 0, -1, "44GP-001.EKF"},       // the low 16 bits: 65535
      {{2035, 5, 17}, 0, 0x10064, "55HP-001.02S"},  // the low 16 bits: 100
  };
  for (const auto& c : cases) {
    FixedClock clock({c.date, 0, 0, 0});
    // The directory stays empty, so the number is 001 throughout and only date, type and vendor
    // vary. 18879 = 14 × 1296 + 20 × 36 + 15 gives EKF.
    EXPECT_EQ(MakeNumberedName(dir.path(), FromStoredNumber<RequestType>(c.type), c.vendor, clock),
              c.name);
  }
  FixedClock clock({{2026, 10, 31}, 0, 0, 0});
  // Types 0 to 4 have a letter; the numbers just outside that range yield no name.
  EXPECT_EQ(MakeNumberedName(dir.path(), FromStoredNumber<RequestType>(5), 1, clock), "");
  EXPECT_EQ(MakeNumberedName(dir.path(), FromStoredNumber<RequestType>(-1), 1, clock), "");
}

}  // namespace
}  // namespace vl
