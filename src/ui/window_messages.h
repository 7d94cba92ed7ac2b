// The main window's own messages, its timers and its tray icon: fixed numbers that the window, its
// worker threads, the mask window and the tray share.
#pragma once

#include <cstdint>

// Messages (the numbers are fixed).
inline constexpr uint32_t WM_START_INIT = 0x8064;
inline constexpr uint32_t WM_START_DOWNLOAD = 0x8065;
inline constexpr uint32_t WM_INSTALL_DONE = 0x8066;
inline constexpr uint32_t WM_START_ALL = 0x8067;
inline constexpr uint32_t WM_BANNER_READY = 0x8068;
inline constexpr uint32_t WM_MASK_MINIMIZE = 0x8069;  // sent by the mask's minimise button
inline constexpr uint32_t WM_APPLY_FINISH = 0x806A;
inline constexpr uint32_t WM_EXIT_APP = 0x81BC;
inline constexpr uint32_t WM_TRAY_NOTIFY = 0x87C0;

// The tray icon's id and its menu's one item (sent back as WM_COMMAND 520).
inline constexpr uint32_t kTrayIconId = 101;
inline constexpr uint32_t kTrayExitCommand = 520;

// Timers, by the control that carries them.
inline constexpr uint32_t kProgressTimer = 1982;  // progress_download, 1000 ms
inline constexpr uint32_t kLicenseTimer = 1988;   // web_license, 10 ms, first tick only
inline constexpr uint32_t kBlinkTimer = 1990;     // btn_run, 500 ms
inline constexpr uint32_t kMaskTipTimer = 1;      // the mask window's tip strip, 15 s
