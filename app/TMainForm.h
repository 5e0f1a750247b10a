// The main window: open an HDF or IDD file, save its provider table as CSV.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "tablora/window_logic.h"

namespace Ui {
class TMainForm;
}

// Draws the window that tablora::WindowLogic describes with Qt's widgets,
// laid out by TMainForm.ui, and routes its commands there.
class TMainForm : public QMainWindow, private tablora::WindowView {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Opens the file named on the command line (none or one; the logic
  // refuses more) as "Open HDF" opens the chosen one. A name that is
  // missing or names no file is reported, not ignored: the user asked for
  // that file by name.
  void OpenCommandLine(const QStringList& files);

  // Reports an error that no command handled (TApplication::notify's) as
  // the commands' errors are.
  void Report(std::exception_ptr error) noexcept;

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
  void PostErrorReport() override;
  void ShowErrorBox(const std::string& text) override;

  std::unique_ptr<Ui::TMainForm> ui_;
  tablora::WindowLogic window_{*this};
  QFileDialog* OpenDialog = nullptr;
  QFileDialog* SaveDialog = nullptr;

  QFileDialog* NewFileDialog(const tablora::FileDialogRequest& request);
  void ScaleToScreen();
  template <class Sender, class Signal>
  void ConnectCommand(Sender* sender, Signal signal, void (TMainForm::*handler)());
};
