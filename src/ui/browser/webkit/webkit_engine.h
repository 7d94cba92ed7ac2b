// The WebKitGTK 4.1 engine of the web views in the GTK host. This header includes no WebKit.
#pragma once

// Makes views created from now on WebKit views (call with the GTK host installed).
void InstallWebKitEngine();
