#include "main_window.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "dpi.h"
#include "resource.h"
#include "tablora/winsys.h"

namespace tablora::win32 {

namespace {

#ifndef WM_GETDPISCALEDSIZE  // Windows 10 1703
constexpr UINT WM_GETDPISCALEDSIZE = 0x02E4;
#endif
#ifndef WM_DPICHANGED  // Windows 8.1
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif

constexpr wchar_t kClassName[] = L"TabloraMainForm";
// A fixed border, a caption with the system menu, minimize and close.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Posted for the logic's error report: the boxes show once the command has
// returned.
constexpr UINT kShowErrorMessage = WM_APP + 1;
// Room for the longest path that Windows' wide calls take.
constexpr std::size_t kFileNameCapacity = 32768;

std::wstring ModulePath() { return winsys::ModuleFileName().value_or(std::wstring()); }

// The error box's title, from the program's file name.
std::wstring ErrorTitle() {
  std::wstring path = ModulePath();
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return winsys::Utf16(ApplicationTitleFromPath(winsys::Utf8(path)));
}

// The README beside the program, as the zip and the installer put it.
std::wstring ReadmePath() {
  const std::wstring path = ModulePath();
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"README.txt";
}

// A file dialog's filter: text and pattern of each type, each ended by a
// zero, and one zero more at the end.
std::wstring FilterOf(std::span<const FileType> types) {
  std::wstring filter;
  for (const FileType& type : types) {
    filter += winsys::Utf16(type.text);
    filter += L'\0';
    filter += winsys::Utf16(type.pattern);
    filter += L'\0';
  }
  filter += L'\0';
  return filter;
}

void Place(HWND control, const FormRect& rect) {
  SetWindowPos(control, nullptr, rect.x, rect.y, rect.width, rect.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

MainWindow::~MainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

bool MainWindow::Create() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance_;
  windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_TABLORA));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TABLORA),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszMenuName = MAKEINTRESOURCEW(IDR_MAINMENU);
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) == 0) return false;
  return CreateWindowExW(0, kClassName, winsys::Utf16(kCaption).c_str(), kWindowStyle,
                         CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance_,
                         this) != nullptr;
}

void MainWindow::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
}

void MainWindow::OpenCommandLine(const std::vector<std::string>& files) {
  logic_.RunGuarded([&] { logic_.OpenCommandLine(files); });
}

void MainWindow::Dispatch(MSG& message) {
  if (window_ == nullptr || !IsDialogMessageW(window_, &message)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The focused button is the default push button, as in a dialog, however
  // it got the focus (Tab, a click, the window activated).
  if (const HWND focus = GetFocus(); focus != nullptr && (focus == open_ || focus == save_))
    SetDefaultButton(focus);
}

std::optional<FileChoice> MainWindow::ChooseFile(const FileDialogRequest& request) {
  const bool open = request.kind == FileDialogRequest::kOpenFile;
  const std::wstring filter = FilterOf(request.types);
  const std::wstring extension = winsys::Utf16(request.defaultExtension);
  std::vector<wchar_t> name(kFileNameCapacity, L'\0');
  const std::wstring offered = winsys::Utf16(request.name);
  if (offered.size() < name.size()) std::copy(offered.begin(), offered.end(), name.begin());

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = DWORD(request.typeIndex + 1);
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = DWORD(name.size());
  dialog.lpstrDefExt = extension.c_str();
  dialog.Flags = open ? OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY
                      : OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                            OFN_NOREADONLYRETURN;
  const auto run = [&] { return open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog); };
  BOOL chosen = run();
  DWORD error = chosen ? 0 : CommDlgExtendedError();
  // A name offered again that the dialog no longer takes (its folder
  // gone): the dialog opens with none instead.
  if (error == FNERR_INVALIDFILENAME && name[0] != L'\0') {
    name[0] = L'\0';
    chosen = run();
    error = chosen ? 0 : CommDlgExtendedError();
  }
  if (error != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04lX", static_cast<unsigned long>(error));
    throw std::runtime_error(std::string("Cannot show the file dialog: error ") + code);
  }
  if (!chosen) return std::nullopt;  // cancelled
  FileChoice choice;
  choice.name = winsys::Utf8(name.data());
  if (dialog.nFilterIndex >= 1 && dialog.nFilterIndex <= request.types.size())
    choice.typeIndex = dialog.nFilterIndex - 1;
  return choice;
}

void MainWindow::SetSaveEnabled(bool enabled) {
  // A disabled button cannot keep the focus: it goes to Open, as in a
  // dialog, so that the keyboard still works.
  if (!enabled) {
    if (GetFocus() == save_) {
      SetFocus(open_);
      SetDefaultButton(open_);
    }
    if (focus_ == save_) focus_ = open_;
  }
  EnableWindow(save_, enabled ? TRUE : FALSE);
}

void MainWindow::SoundBeep() { MessageBeep(MB_OK); }

void MainWindow::PostErrorReport() { PostMessageW(window_, kShowErrorMessage, 0, 0); }

void MainWindow::ShowErrorBox(const std::string& text) {
  MessageBoxW(window_, winsys::Utf16(text).c_str(), ErrorTitle().c_str(), MB_OK | MB_ICONERROR);
}

void MainWindow::ProcessPendingEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {  // for the message loop to see
      PostQuitMessage(int(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MainWindow* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
  } else {
    self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // No exception goes back into Windows.
  try {
    return self->Handle(message, wParam, lParam);
  } catch (...) {
    self->logic_.Report(std::current_exception());
    return 0;
  }
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      if (!CreateControls()) return -1;
      DragAcceptFiles(window_, TRUE);
      return 0;
    case WM_COMMAND:
      if (lParam == 0 || HIWORD(wParam) == BN_CLICKED) Command(LOWORD(wParam));
      return 0;
    case DM_GETDEFID: {
      // Enter presses the focused button (IsDialogMessage asks when the
      // focus is on no default push button).
      const HWND focus = GetFocus();
      return MAKELRESULT(focus == save_ ? IDC_SAVE : IDC_OPEN, DC_HASDEFID);
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus == open_ || focus == save_) focus_ = focus;
      } else if (HIWORD(wParam) == 0) {  // not minimized
        RestoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_DROPFILES:
      DropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_GETDPISCALEDSIZE: {
      const FormRect client = ScaledToDpi(kClientAreaRect, int(wParam));
      *reinterpret_cast<SIZE*>(lParam) =
          WindowSizeFor({client.width, client.height}, kWindowStyle, 0, UINT(wParam));
      return TRUE;
    }
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Layout(LOWORD(wParam));
      return 0;
    }
    case kShowErrorMessage:
      logic_.ShowErrorReports();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      const HWND window = window_;
      window_ = open_ = save_ = focus_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

bool MainWindow::CreateControls() {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  open_ =
      CreateWindowExW(0, L"BUTTON", L"Open HDF", style | WS_GROUP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                      window_, reinterpret_cast<HMENU>(INT_PTR(IDC_OPEN)), instance_, nullptr);
  save_ =
      CreateWindowExW(0, L"BUTTON", L"Save CSV", style | WS_DISABLED | BS_PUSHBUTTON, 0, 0, 0, 0,
                      window_, reinterpret_cast<HMENU>(INT_PTR(IDC_SAVE)), instance_, nullptr);
  if (open_ == nullptr || save_ == nullptr) return false;
  focus_ = open_;
  Layout(DpiOf(window_));
  return true;
}

// The form at dpi: the buttons, their font, and the window around the
// client area.
void MainWindow::Layout(UINT dpi) {
  Place(open_, ScaledToDpi(kOpenButtonRect, int(dpi)));
  Place(save_, ScaledToDpi(kSaveButtonRect, int(dpi)));
  const LOGFONTW logFont = MessageFontFor(dpi);
  if (const HFONT font = CreateFontIndirectW(&logFont)) {
    SendMessageW(open_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(save_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
  }
  const FormRect client = ScaledToDpi(kClientAreaRect, int(dpi));
  const SIZE size = WindowSizeFor({client.width, client.height}, kWindowStyle, 0, dpi);
  SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A menu bar that takes more room than one line: the window grows by
  // what the client area lacks.
  RECT got{};
  GetClientRect(window_, &got);
  const int wider = client.width - got.right, higher = client.height - got.bottom;
  if (wider != 0 || higher != 0)
    SetWindowPos(window_, nullptr, 0, 0, size.cx + wider, size.cy + higher,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::Command(int id) {
  switch (id) {
    case IDC_OPEN:
      logic_.RunGuarded([this] { logic_.OpenClick(); });
      break;
    case IDC_SAVE:
      logic_.RunGuarded([this] { logic_.SaveClick(); });
      break;
    case IDOK:  // Enter, with the focus on no button
      if (const HWND focus = GetFocus(); focus == open_ || focus == save_)
        SendMessageW(focus, BM_CLICK, 0, 0);
      break;
    case IDM_EXIT:
      DestroyWindow(window_);
      break;
    case IDM_ABOUT:
      logic_.RunGuarded([this] { ShowAbout(); });
      break;
    default:  // IDCANCEL (Esc) among them: nothing
      break;
  }
}

void MainWindow::DropFiles(HDROP drop) {
  std::vector<std::string> names;
  struct Finish {
    HDROP drop;
    ~Finish() { DragFinish(drop); }
  };
  {
    const Finish finish{drop};
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring name(std::size_t(length) + 1, L'\0');
      DragQueryFileW(drop, i, name.data(), length + 1);
      name.resize(length);
      names.push_back(winsys::Utf8(name));
    }
  }
  logic_.RunGuarded([&] { logic_.DropFiles(names); });
}

void MainWindow::ShowAbout() {
  const std::wstring text = winsys::Utf16(AboutText(winsys::Utf8(ReadmePath())));
  // No owner: the box is centred on the screen rather than on the window.
  MessageBoxW(nullptr, text.c_str(), winsys::Utf16(kAboutTitle).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

void MainWindow::RestoreFocus() {
  const HWND button = focus_ != nullptr && IsWindowEnabled(focus_) ? focus_ : open_;
  if (button != nullptr) SetFocus(button);
}

void MainWindow::SetDefaultButton(HWND button) {
  for (const HWND each : {open_, save_}) {
    const LONG_PTR style = GetWindowLongPtrW(each, GWL_STYLE);
    const LONG_PTR type = each == button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((style & BS_TYPEMASK) != type)
      SendMessageW(each, BM_SETSTYLE, WPARAM((style & ~LONG_PTR(BS_TYPEMASK)) | type), TRUE);
  }
}

}  // namespace tablora::win32
