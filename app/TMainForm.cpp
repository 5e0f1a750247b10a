#include "TMainForm.h"

#include <QApplication>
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
#include "ui_TMainForm.h"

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

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), ui_(new Ui::TMainForm) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowIcon(TApplication::Icon());
  ScaleToScreen();
  // The window takes the size of its menu bar and client area, and keeps it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  ConnectCommand(ui_->Open, &QPushButton::clicked, &TMainForm::OpenClick);
  ConnectCommand(ui_->Save, &QPushButton::clicked, &TMainForm::SaveClick);
  ConnectCommand(ui_->Exit1, &QAction::triggered, &TMainForm::Exit1Click);
  ConnectCommand(ui_->About1, &QAction::triggered, &TMainForm::About1Click);
  FormCreate();
}

TMainForm::~TMainForm() = default;

// The handlers are plain members, not slots: each is connected through
// the logic's RunGuarded, so that an error it raises is reported and never
// unwinds through Qt, whose GUI code is not built to let exceptions pass.
template <class Sender, class Signal>
void TMainForm::ConnectCommand(Sender* sender, Signal signal, void (TMainForm::*handler)()) {
  connect(sender, signal, this,
          [this, handler] { window_.RunGuarded([this, handler] { (this->*handler)(); }); });
}

void TMainForm::Report(std::exception_ptr error) noexcept { window_.Report(error); }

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
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  tablora::FileChoice choice;
  choice.name = LibraryName(dialog->selectedFiles().value(0));
  const QString filter = dialog->selectedNameFilter();
  for (std::size_t i = 0; i < request.types.size(); ++i)
    if (filter == QString::fromUtf8(request.types[i].text)) choice.typeIndex = i;
  return choice;
}

void TMainForm::SetSaveEnabled(bool enabled) { ui_->Save->setEnabled(enabled); }

void TMainForm::SoundBeep() { QApplication::beep(); }

void TMainForm::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TMainForm::PostErrorReport() {
  QMetaObject::invokeMethod(
      this, [this] { window_.ShowErrorReports(); }, Qt::QueuedConnection);
}

void TMainForm::ShowErrorBox(const std::string& text) {
  // The libraries' texts are UTF-8 on every system.
  QMessageBox box(QMessageBox::Critical, TApplication::Title(), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  // A file's name is shown as it is, whatever markup it holds.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// The form is drawn at the logic's geometry; a screen whose fonts are larger
// than the form was drawn for gets it enlarged in proportion, so that no text
// is cut off.
void TMainForm::ScaleToScreen() {
  const int dpi = logicalDpiX();
  ui_->Open->setGeometry(ToQRect(tablora::ScaledToDpi(tablora::kOpenButtonRect, dpi)));
  ui_->Save->setGeometry(ToQRect(tablora::ScaledToDpi(tablora::kSaveButtonRect, dpi)));
  ui_->ClientArea->setFixedSize(
      ToQRect(tablora::ScaledToDpi(tablora::kClientAreaRect, dpi)).size());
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
  window_.RunGuarded([this, &names] { window_.DropFiles(names); });
}

void TMainForm::OpenCommandLine(const QStringList& files) {
  window_.RunGuarded([this, &files] {
    std::vector<std::string> names;
    for (const QString& file : files) names.push_back(LibraryName(file));
    window_.OpenCommandLine(names);
  });
}
