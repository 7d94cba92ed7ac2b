// Judging what the screen shows against what the window meant to draw: the window's own
// picture (its controls painted off screen, as the off-screen host paints them), laid over the
// windows below it, compared with the screen's pixels with a tolerance. A box that shows black,
// or shows what lies under it, differs in most of its pixels; text that anti-aliases a little
// differently does not.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/picture_compare.h"
#include "toolkit/geometry.h"

namespace SkinUI {
class WindowBase;
}

namespace screen_check {

// The window's controls painted at a device scale over white (or, for a layered window, over
// nothing). UI thread.
picture::Picture OwnPicture(SkinUI::WindowBase& window, int scale);

// A part of a picture (device pixels); parts outside it are left transparent.
picture::Picture Crop(const picture::Picture& from, const SkinUI::Rect& part);
// Lays `layer` over `base` with its top-left corner at (x, y) (premultiplied "over").
void PasteOver(picture::Picture& base, const picture::Picture& layer, int x, int y);
// Copies a part of `from` into the same place of `onto`: what the check must not judge (a web
// page, which the window's own picture does not hold).
void CopyPart(picture::Picture& onto, const picture::Picture& from, const SkinUI::Rect& part);

// Where on the screen a window's picture is (device pixels), as the offset from `guess`: the
// place where most of its telling pixels agree (95 % at least); nothing when there is none.
// Pixels that fall into a `covered` part of the screen (windows over it), or into a `notOwn`
// part of the picture (a web view, which the picture does not hold), are not counted.
std::optional<SkinUI::Point> Locate(const picture::Picture& screen, const picture::Picture& own,
                                    SkinUI::Point guess,
                                    const std::vector<SkinUI::Rect>& covered = {},
                                    const std::vector<SkinUI::Rect>& notOwn = {});

// At most this share of the pixels may differ beyond the channel tolerance: an edge of text or
// of a picture scaled by another path, never a box (the smallest box is several percent of a
// window).
inline constexpr double kScreenDifferentShare = 0.02;

struct Verdict {
  bool same = false;
  std::string what;  // for the failure message: shares of differing, black and see-through pixels
};
// Compares the screen's part with the expected picture; on a difference both pictures and a
// map of the differing pixels are kept beside `keepAs` ("<keepAs>.expected.png", ...).
Verdict Judge(const picture::Picture& onScreen, const picture::Picture& expected,
              const std::string& keepAs);

}  // namespace screen_check
