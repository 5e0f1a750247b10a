// The main window: open an HDF or IDD file, save its provider table as CSV.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <optional>

#include "HDFlib.h"
#include "tablora/export_table.h"
#include "ui_TMainForm.h"

class TMainForm : public QMainWindow, private Ui::TMainForm {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);

  // How the commands run a file dialog (true when a file was chosen) and
  // how they beep. Tests replace them to choose a file or cancel without
  // showing a dialog, and to count the beeps.
  std::function<bool(QFileDialog* dialog)> ExecuteDialog = RunDialog;
  std::function<void()> Beep = &QApplication::beep;

  // What the window has read, for the tests to look at.
  std::int32_t HDFHandleRead() const { return HDFHandle; }
  const THDFInfos& InfosRead() const { return Infos; }
  std::int32_t TableIndexRead() const { return TableIndex; }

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

  QFileDialog* OpenDialog = nullptr;
  QFileDialog* SaveDialog = nullptr;
  std::int32_t HDFHandle = 0;
  THDFInfos Infos{};
  std::int32_t TableIndex = -1;
  // The file the table was read from, which a save never replaces.
  std::optional<tablora::SourceFile> SourceFile;

  QFileDialog* NewFileDialog(const QString& name, QFileDialog::AcceptMode mode,
                             const QStringList& filters, const QString& suffix);
  void ScaleToScreen();
  std::optional<QString> ChooseFile(QFileDialog* dialog);
  void OpenFile(const QString& path);
  template <class Sender, class Signal>
  void ConnectCommand(Sender* sender, Signal signal,
                      void (TMainForm::*handler)());
};
