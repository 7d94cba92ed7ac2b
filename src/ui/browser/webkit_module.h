// The WebKit views of the GTK host, from the module libnuv-webkit.so beside the program.
#pragma once

// Loads the module (once) and makes views created from now on WebKit views. Without it (WebKit
// not installed, the module missing or refused) views load nothing (UseNoWebViews) and the log
// says why; false then.
bool InstallWebKitModule();
