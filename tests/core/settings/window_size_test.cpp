/*
 * Checks that the wizard's size is kept in VENDLINK.INI without disturbing other sections, and
 * that unusable stored values load as an empty size.
 */
#include "core/settings/window_size.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vl {
namespace {

TEST(WizardSize, RoundTripsBesideTheOtherSettings) {
  test::TempHome home;
  home.root().Write("windir/VENDLINK.INI", "[UserInfo]\nFirstName=Ada\n");
  EXPECT_TRUE(LoadWizardSize().empty());
  ASSERT_TRUE(SaveWizardSize({812, 540}));
  EXPECT_EQ(LoadWizardSize().width, 812);
  EXPECT_EQ(LoadWizardSize().height, 540);
  EXPECT_EQ(home.root().Read("windir/VENDLINK.INI"),
            "[UserInfo]\nFirstName=Ada\n\n[Wizard]\nWidth=812\nHeight=540\n");
  // A zero side is refused before anything is stored, so the earlier size remains.
  EXPECT_FALSE(SaveWizardSize({0, 540}));
  EXPECT_EQ(LoadWizardSize().width, 812);
}

TEST(WizardSize, WhatNoRunCouldHaveWrittenIsNoSize) {
  // Both numbers must be present and positive; 40000 does not fit a signed 16-bit profile number.
  for (const char* kept : {"Width=-640\nHeight=480", "Width=640", "Width=wide\nHeight=480",
                           "Width=640\nHeight=0", "Width=40000\nHeight=480"}) {
    SCOPED_TRACE(kept);
    test::TempHome home;
    home.root().Write("windir/VENDLINK.INI", std::string("[Wizard]\n") + kept + "\n");
    EXPECT_TRUE(LoadWizardSize().empty());
  }
}

}  // namespace
}  // namespace vl
