// Texts a window shows that do not fit: a text wider (or, wrapped, taller) than its control's text
// area, or two texts on top of each other. Measured with the window's own fonts, as drawn.
#pragma once

#include <string>
#include <vector>

namespace SkinUI {
class WindowBase;
}

// One line per fault ("btn_install: 'Jetzt installieren' needs 131x20 in 120x20"); empty when
// every shown text fits. Edits that scroll a single line are left out (their text may be longer
// than they are); their placeholder must fit.
std::vector<std::string> TextsThatDoNotFit(SkinUI::WindowBase& window);
