// Start-up steps 12 to 16 on the toolkit: the skin archive, the window host, the main window
// with its icon, and the message loop.
#pragma once

class NuvMgr;
class LanguageTable;

// The skin archive from resource "ZIPRES" 133 handed to the toolkit (left unset when it is
// missing or empty).
void UseSkinArchive();

// 12. The skin archive from resource "ZIPRES" 133 (left unset when it is missing or empty), and
// the window host: GTK when a display opens, otherwise the off-screen host.
// 13.-15. The main window: made, logged, its handle stored in the controller, its icon set,
// centred and shown (hidden in fork mode). False when the window could not be made, and for an
// interactive run without a display (nobody could use the window).
bool OpenMainWindow(NuvMgr& mgr, LanguageTable& language);

// The same window on the off-screen host, whatever the display: for a driver that presses its
// controls from a script (the demo without a display, tests).
bool OpenMainWindowOffscreen(NuvMgr& mgr, LanguageTable& language);
// The same, drawn at `scale` device pixels per logical pixel (1 or 2), as on a high-DPI display.
bool OpenMainWindowOffscreenAtScale(NuvMgr& mgr, LanguageTable& language, int scale);

// 16. The toolkit's message loop, until the main window ends it.
void RunMainWindowLoop(NuvMgr& mgr, LanguageTable& language);
