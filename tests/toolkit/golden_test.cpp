// Off-screen renders of the five windows, compared with the pictures in
// tests/fixtures/toolkit_golden/ (regenerate with scripts/update_goldens.sh). The skin is
// the shipped documents with placeholder pictures, so only the toolkit's drawing is judged.
#include <gtest/gtest.h>

#include "skin_fixture.h"
#include "support/picture_compare.h"
#include "support/temp_dir.h"
#include "toolkit/archive/skin_resources.h"
#include "toolkit/host/offscreen/offscreen_host.h"

namespace {

using skin_fixture::RecordingWindow;
using SkinUI::OffscreenHost;

// Golden file names from the cases below are appended to this directory at the comparison step.
const std::string kGoldenDir = NUV_SOURCE_DIR "/tests/fixtures/toolkit_golden/";

// Width and height are the expected client size in logical units, not pixels: the main@2x case
// renders the same 600 × 400 client at scale 2 and is checked against the same numbers as the
// scale-1 case.
struct GoldenCase {
  const char16_t* skin;
  const char* golden;
  int scale;
  int width;
  int height;
};

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, RenderMatchesGolden) {
  const GoldenCase& c = GetParam();
  TempDir dir;
  skin_fixture::WriteFixtureSkin(dir.Path());
  skin_fixture::UsePlaceholderResources();
  SkinUI::SkinResources::Get().SetFolder(dir.Path());
  // The raw pointer is taken before ownership moves into SetHost, because `owned` is empty after
  // the move and Snapshot still needs the host.
  auto owned = std::make_unique<OffscreenHost>(c.scale);
  OffscreenHost* host = owned.get();
  SkinUI::SetHost(std::move(owned));

  RecordingWindow window(u"golden", c.skin);
  ASSERT_NE(window.Create(nullptr, u"Capturo"), 0u);
  window.Show();
  EXPECT_EQ(window.GetClientSize().cx, c.width);
  EXPECT_EQ(window.GetClientSize().cy, c.height);
  const std::string actual = dir.File("actual.png");
  // The snapshot looks the window up by the same name given to RecordingWindow's constructor.
  ASSERT_TRUE(host->Snapshot(actual, u"golden"));

  EXPECT_TRUE(picture::MatchesGolden(actual, kGoldenDir + c.golden));
  window.Destroy();
  // The skip comes after the comparison and after Destroy, so an updating run still tears the
  // window down and is reported as skipped rather than passed.
  if (picture::UpdatingGoldens()) GTEST_SKIP() << "golden rewritten, not compared";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, GoldenTest,
    ::testing::Values(GoldenCase{u"skin.xml", "main.png", 1, 600, 400},
                      GoldenCase{u"mask.xml", "mask.png", 1, 600, 330},
                      GoldenCase{u"messagebox.xml", "messagebox.png", 1, 248, 248},
                      GoldenCase{u"privacybox.xml", "privacybox.png", 1, 248, 244},
                      GoldenCase{u"redeembox.xml", "redeembox.png", 1, 288, 344},
                      GoldenCase{u"skin.xml", "main@2x.png", 2, 600, 400}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
      std::string name = info.param.golden;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
