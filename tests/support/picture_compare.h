// Pictures of windows as tests judge them: PNGs read into memory, compared channel by channel
// with a tolerance, halved and doubled to set one scale against the other, and the golden
// pictures under tests/fixtures/ (rewritten instead of compared when NUV_UPDATE_GOLDENS is set).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace picture {

// Premultiplied ARGB pixels, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::optional<Picture> Load(const std::string& png);
// The pixels of any cairo image surface, in the one format pictures are compared in.
Picture FromSurface(cairo_surface_t* surface);
bool Save(const Picture& picture, const std::string& png);

// Each 2x2 block averaged into one pixel (a device-scale-2 picture seen at scale 1).
Picture Halved(const Picture& picture);

// Each pixel the mean of its 3x3 neighbourhood: edges that only anti-alias differently agree.
Picture Blurred(const Picture& picture);

// Steps between neighbouring pixels where a channel changes by more than 64 (sharp edges).
long SharpSteps(const Picture& picture);
// The same, counted only inside the 2x2 blocks of a scale-2 picture (between the device pixels
// of one logical pixel): detail that a scale-1 picture blown up, doubled or smoothed, never has.
long SharpStepsWithinBlocks(const Picture& picture);

// A pixel counts as different when one of its channels is further off than this; text may round
// differently between library versions, so a few such pixels are allowed.
inline constexpr int kChannelTolerance = 40;
inline constexpr double kGoldenDifferentShare = 0.004;

struct Comparison {
  bool sameSize = false;
  double differentShare = 1;  // of all pixels, 0..1
};
Comparison Compare(const Picture& a, const Picture& b, int channelTolerance = kChannelTolerance);

// Set: the golden pictures are being rewritten from the current build.
bool UpdatingGoldens();

// The render matches the golden within the tolerance. While goldens are updated the render
// becomes the golden ("wrote <golden>" on standard output) and this succeeds. A failed render is kept beside the temporary folder's
// "failed-<golden name>" for a look.
::testing::AssertionResult MatchesGolden(const std::string& renderPng, const std::string& goldenPng);

}  // namespace picture
