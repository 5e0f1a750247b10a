// The main window: open an HDF or IDD file, save its provider table as CSV.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <optional>

#include "tablora/window_logic.h"
#include "ui_TMainForm.h"

// Draws the window that tablora::WindowLogic describes with Qt's widgets and
// routes its commands there.
class TMainForm : public QMainWindow, private Ui::TMainForm, private tablora::WindowView {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);

  // How the commands run a file dialog (true when a file was chosen) and
  // how they beep. Tests replace them to choose a file or cancel without
  // showing a dialog, and to count the beeps.
  std::function<bool(QFileDialog* dialog)> executeDialog_ = RunDialog;
  std::function<void()> beep_ = &QApplication::beep;

  // What the window has read and does, for the tests to look at.
  const tablora::WindowLogic& Logic() const { return window_; }

  static bool RunDialog(QFileDialog* dialog);

  // Opens a file named on the command line as "Open HDF" opens the chosen
  // one. A name that is missing or names no file is reported, not ignored:
  // the user asked for that file by name.
  void OpenCommandLineFile(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The handlers of the window's events and commands.
  void OpenClick();
  void SaveClick();
  void FormCreate();
  void Exit1Click();
  void About1Click();

  // What the window's logic asks of Qt.
  std::optional<tablora::FileChoice> ChooseFile(const tablora::FileDialogRequest& request) override;
  void SetSaveEnabled(bool enabled) override;
  void SoundBeep() override;
  void ProcessPendingEvents() override;

  tablora::WindowLogic window_{*this};
  QFileDialog* OpenDialog = nullptr;
  QFileDialog* SaveDialog = nullptr;

  QFileDialog* NewFileDialog(const tablora::FileDialogRequest& request);
  void ScaleToScreen();
  template <class Sender, class Signal>
  void ConnectCommand(Sender* sender, Signal signal, void (TMainForm::*handler)());
};
