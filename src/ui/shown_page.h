// Which of the main window's pages is up, by the layouts a skin must provide: what a driver
// that plays the user (tests, the demo, an unattended run) reads to know where the run is.
#pragma once

#include <string>

namespace SkinUI {
class WindowBase;
}

// "before", "download", "after" or "failed"; "" when none is shown. Window thread.
std::string ShownPage(SkinUI::WindowBase& window);
