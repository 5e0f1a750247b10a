#include "TMainForm.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "TApplication.h"

namespace {

// Names go to the libraries in UTF-8 on Windows, where QFile::encodeName
// would give the ANSI code page, and as the system spells them elsewhere.
std::string LibraryName(const QString& name) {
#ifdef Q_OS_WIN
  return name.toStdString();
#else
  return QFile::encodeName(name).toStdString();
#endif
}

QString FromLibraryName(const std::string& name) {
#ifdef Q_OS_WIN
  return QString::fromStdString(name);
#else
  return QFile::decodeName(QByteArray::fromStdString(name));
#endif
}

QRect ToQRect(const tablora::FormRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// The names that a drag carries: local files only, or nothing.
std::vector<std::string> DraggedNames(const QMimeData* data) {
  std::vector<std::string> names;
  if (data == nullptr) return names;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    names.push_back(LibraryName(url.toLocalFile()));
  }
  return names;
}

QString AboutText() {
  const QString readme =
      QUrl::fromLocalFile(QStringLiteral(TABLORA_DOC_DIR "/README.md")).toString();
  return QString::fromStdString(tablora::AboutText(readme.toStdString()));
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowIcon(TApplication::Icon());
  ScaleToScreen();
  // The window takes the size of its menu bar and client area, and keeps it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  ConnectCommand(Open, &QPushButton::clicked, &TMainForm::OpenClick);
  ConnectCommand(Save, &QPushButton::clicked, &TMainForm::SaveClick);
  ConnectCommand(Exit1, &QAction::triggered, &TMainForm::Exit1Click);
  ConnectCommand(About1, &QAction::triggered, &TMainForm::About1Click);
  FormCreate();
}

bool TMainForm::RunDialog(QFileDialog* dialog) { return dialog->exec() == QDialog::Accepted; }

// The handlers are plain members, not slots: each is connected through
// RunGuarded, so that an error it raises is reported and never unwinds
// through Qt, whose GUI code is not built to let exceptions pass.
template <class Sender, class Signal>
void TMainForm::ConnectCommand(Sender* sender, Signal signal, void (TMainForm::*handler)()) {
  connect(sender, signal, this,
          [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
}

// The dialogs are made when first needed: Qt's file dialog takes longer to
// make than the whole window, and many sessions never save.
QFileDialog* TMainForm::NewFileDialog(const tablora::FileDialogRequest& request) {
  const bool open = request.kind == tablora::FileDialogRequest::kOpenFile;
  auto* dialog = new QFileDialog(this);
  dialog->setObjectName(open ? QStringLiteral("OpenDialog") : QStringLiteral("SaveDialog"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const tablora::FileType& type : request.types) filters << QString::fromUtf8(type.text);
  dialog->setNameFilters(filters);
  dialog->setDefaultSuffix(QString::fromUtf8(request.defaultExtension));
  dialog->setSizeGripEnabled(true);
  return dialog;
}

std::optional<tablora::FileChoice> TMainForm::ChooseFile(
    const tablora::FileDialogRequest& request) {
  QFileDialog*& dialog =
      request.kind == tablora::FileDialogRequest::kOpenFile ? OpenDialog : SaveDialog;
  if (dialog == nullptr) dialog = NewFileDialog(request);
  // The last choice is offered again. Until there is one, the dialog keeps
  // what the user left in it.
  if (!request.name.empty()) {
    dialog->selectFile(FromLibraryName(request.name));
    dialog->selectNameFilter(QString::fromUtf8(request.types[request.typeIndex].text));
  }
  if (!executeDialog_(dialog)) return std::nullopt;
  tablora::FileChoice choice;
  choice.name = LibraryName(dialog->selectedFiles().value(0));
  const QString filter = dialog->selectedNameFilter();
  for (std::size_t i = 0; i < request.types.size(); ++i)
    if (filter == QString::fromUtf8(request.types[i].text)) choice.typeIndex = i;
  return choice;
}

void TMainForm::SetSaveEnabled(bool enabled) { Save->setEnabled(enabled); }

void TMainForm::SoundBeep() { beep_(); }

void TMainForm::ProcessPendingEvents() { QCoreApplication::processEvents(); }

// The form is drawn at the logic's geometry; a screen whose fonts are larger
// than the form was drawn for gets it enlarged in proportion, so that no text
// is cut off.
void TMainForm::ScaleToScreen() {
  const int dpi = logicalDpiX();
  Open->setGeometry(ToQRect(tablora::ScaledToDpi(tablora::kOpenButtonRect, dpi)));
  Save->setGeometry(ToQRect(tablora::ScaledToDpi(tablora::kSaveButtonRect, dpi)));
  ClientArea->setFixedSize(ToQRect(tablora::ScaledToDpi(tablora::kClientAreaRect, dpi)).size());
}

void TMainForm::FormCreate() { setWindowTitle(QString::fromUtf8(tablora::kCaption)); }

void TMainForm::OpenClick() { window_.OpenClick(); }

void TMainForm::SaveClick() { window_.SaveClick(); }

void TMainForm::Exit1Click() { close(); }

void TMainForm::About1Click() {
  // No parent: the box is centred on the screen rather than on the window.
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(tablora::kAboutTitle), AboutText(),
                  QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (tablora::WindowLogic::IsDroppable(DraggedNames(event->mimeData())))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const std::vector<std::string> names = DraggedNames(event->mimeData());
  if (!tablora::WindowLogic::IsDroppable(names)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  RunGuarded([this, &names] { window_.DropFiles(names); });
}

void TMainForm::OpenCommandLineFile(const QString& path) {
  RunGuarded([this, &path] { window_.OpenCommandLineFile(LibraryName(path)); });
}
