/*
 * Finds a window's DPI, and the window size and font that fit a DPI. Each public function first
 * tries its entry in the table that Calls() holds, and takes the older route when the entry is
 * null or the call fails. SystemDpi() serves two of those routes; the older size call takes no DPI
 * at all.
 */
#include "dpi.h"

namespace tablora::win32 {

namespace {

using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiCall = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

// user32's function called name, or null where this Windows lacks it.
template <class Call>
Call User32Call(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  // Through void (*)(), which converts to any function type.
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

struct DpiCalls {
  GetDpiForWindowCall getDpiForWindow = User32Call<GetDpiForWindowCall>("GetDpiForWindow");
  AdjustWindowRectExForDpiCall adjustWindowRectExForDpi =
      User32Call<AdjustWindowRectExForDpiCall>("AdjustWindowRectExForDpi");
  SystemParametersInfoForDpiCall systemParametersInfoForDpi =
      User32Call<SystemParametersInfoForDpiCall>("SystemParametersInfoForDpi");
};

const DpiCalls& Calls() {
  // Looked up once, on the first call; later calls read the same table.
  static const DpiCalls calls;
  return calls;
}

UINT SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // Never 0, since MessageFontFor divides by it.
  return dpi > 0 ? UINT(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

UINT DpiOf(HWND window) {
  if (Calls().getDpiForWindow != nullptr) {
    const UINT dpi = Calls().getDpiForWindow(window);
    // 0 means that the call failed, as for an invalid handle.
    if (dpi != 0) return dpi;
  }
  return SystemDpi();
}

SIZE WindowSizeFor(SIZE client, DWORD style, DWORD exStyle, UINT dpi) {
  RECT rect{0, 0, client.cx, client.cy};
  // TRUE counts a menu bar of one line; MainWindow::Layout makes up for a taller one.
  if (Calls().adjustWindowRectExForDpi == nullptr ||
      !Calls().adjustWindowRectExForDpi(&rect, style, TRUE, exStyle, dpi))
    AdjustWindowRectEx(&rect, style, TRUE, exStyle);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

LOGFONTW MessageFontFor(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (Calls().systemParametersInfoForDpi != nullptr &&
      Calls().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
    return metrics.lfMessageFont;
  // The system's metrics are for the system's DPI: the font is scaled to
  // the window's.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    LOGFONTW font = metrics.lfMessageFont;
    // The sign of lfHeight survives the scaling: -12 at a system DPI of 96 becomes -18 for 144.
    font.lfHeight = MulDiv(font.lfHeight, int(dpi), int(SystemDpi()));
    return font;
  }
  LOGFONTW font{};
  // 9 points at 72 to the inch, negative to give the height of the characters rather than the
  // cell: -12 at 96 DPI.
  font.lfHeight = -MulDiv(9, int(dpi), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
  return font;
}

}  // namespace tablora::win32
