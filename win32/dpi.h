// The calls of Windows 10 for monitors of different dots per inch, looked
// up when the program starts, each with the older call that stands in for
// it (on Windows 7 and 8, and where Wine lacks it): a program that is not
// aware of each monitor's DPI has one DPI, the system's.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tablora::win32 {

// The dots per inch that window is drawn at.
UINT DpiOf(HWND window);

// The size of a window whose client area is client wide and high, with a
// menu bar, at dpi.
SIZE WindowSizeFor(SIZE client, DWORD style, DWORD exStyle, UINT dpi);

// The font of message boxes, which dialogs use, at dpi.
LOGFONTW MessageFontFor(UINT dpi);

}  // namespace tablora::win32
