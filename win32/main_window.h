// Tablora's window on Windows: draws the form of tablora::WindowLogic with
// Win32 controls and routes the commands there. The rules are the logic's.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "tablora/window_logic.h"

namespace tablora::win32 {

class MainWindow final : public WindowView {
 public:
  explicit MainWindow(HINSTANCE instance) : instance_(instance) {}
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Registers the window class and makes the window, hidden; false when
  // Windows refuses (GetLastError tells why).
  bool Create();
  void Show(int showCommand);
  // The names given on the command line after the program's.
  void OpenCommandLine(const std::vector<std::string>& files);
  // Hands a message of the thread's queue on, with the keyboard of a
  // dialog: Tab between the buttons, Enter presses the focused one.
  void Dispatch(MSG& message);

  // WindowView
  std::optional<FileChoice> ChooseFile(const FileDialogRequest& request) override;
  void SetSaveEnabled(bool enabled) override;
  void SoundBeep() override;
  void ProcessPendingEvents() override;
  void PostErrorReport() override;
  void ShowErrorBox(const std::string& text) override;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool CreateControls();
  void Layout(UINT dpi);
  void Command(int id);
  void DropFiles(HDROP drop);
  void ShowAbout();
  void RestoreFocus();
  void SetDefaultButton(HWND button);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND open_ = nullptr;
  HWND save_ = nullptr;
  HWND focus_ = nullptr;  // the button that had the focus when deactivated
  HFONT font_ = nullptr;
  WindowLogic logic_{*this};
};

}  // namespace tablora::win32
