#include "TMainForm.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <optional>

#include "TApplication.h"
#include "tablora/export_table.h"
#include "tablora/hdf_file.h"

namespace {

// The form's pixel sizes are meant for a screen of this many dots per inch.
constexpr int DesignDpi = 96;

// How long a save to a FIFO or socket waits for its reader to take more
// before it gives up: the window must not freeze on a reader that stopped.
constexpr int StreamTimeoutMs = 10000;

// The local file that a drag carries, when it is one HDF or IDD file.
QString DroppedHDFFile(const QMimeData* data) {
  if (data == nullptr || data->urls().size() != 1) return {};
  const QUrl url = data->urls().constFirst();
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  const QString suffix = QFileInfo(path).suffix();
  const bool hdf = suffix.compare(u"hdf", Qt::CaseInsensitive) == 0 ||
                   suffix.compare(u"idd", Qt::CaseInsensitive) == 0;
  return hdf ? path : QString();
}

QRect Scaled(const QRect& rect, qreal factor) {
  return QRectF(rect.x() * factor, rect.y() * factor, rect.width() * factor,
                rect.height() * factor)
      .toRect();
}

// The window's caption, which the About text begins with too.
constexpr char Caption[] = "Tablora 1.0";

QString AboutText() {
  return QLatin1String(Caption) +
         QStringLiteral(
             " - [11/05/2003]\n\n"
             "Made by the Tablora developers. Files are read through "
             "HDFlib.\n\n") +
         QUrl::fromLocalFile(QStringLiteral(TABLORA_DOC_DIR "/README.md"))
             .toString();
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

bool TMainForm::RunDialog(QFileDialog* dialog) {
  return dialog->exec() == QDialog::Accepted;
}

// The handlers are plain members, not slots: each is connected through
// RunGuarded, so that an error it raises is reported and never unwinds
// through Qt, whose GUI code is not built to let exceptions pass.
template <class Sender, class Signal>
void TMainForm::ConnectCommand(Sender* sender, Signal signal,
                               void (TMainForm::*handler)()) {
  connect(sender, signal, this, [this, handler] {
    RunGuarded([this, handler] { (this->*handler)(); });
  });
}

std::optional<QString> TMainForm::ChooseFile(QFileDialog* dialog) {
  if (!ExecuteDialog(dialog)) return std::nullopt;
  const QString path = dialog->selectedFiles().value(0);
  dialog->selectFile(path);  // offered again the next time
  return path;
}

// The dialogs are made when first needed: Qt's file dialog takes longer to
// make than the whole window, and many sessions never save.
QFileDialog* TMainForm::NewFileDialog(const QString& name,
                                      QFileDialog::AcceptMode mode,
                                      const QStringList& filters,
                                      const QString& suffix) {
  auto* dialog = new QFileDialog(this);
  dialog->setObjectName(name);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(mode);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(filters);
  dialog->setDefaultSuffix(suffix);
  dialog->setSizeGripEnabled(true);
  return dialog;
}

// A screen whose fonts are larger than the form was drawn for gets the whole
// form enlarged in proportion, so that no text is cut off.
void TMainForm::ScaleToScreen() {
  const qreal factor = qreal(logicalDpiX()) / DesignDpi;
  if (factor <= 1) return;
  for (QWidget* child : ClientArea->findChildren<QWidget*>(
           Qt::FindDirectChildrenOnly))
    child->setGeometry(Scaled(child->geometry(), factor));
  ClientArea->setFixedSize(Scaled(ClientArea->rect(), factor).size());
}

void TMainForm::FormCreate() { setWindowTitle(QLatin1String(Caption)); }

void TMainForm::OpenClick() {
  if (OpenDialog == nullptr)
    OpenDialog = NewFileDialog(
        QStringLiteral("OpenDialog"), QFileDialog::AcceptOpen,
        {QStringLiteral("HDF Files (*.hdf)"), QStringLiteral("IDD Files (*.idd)")},
        QStringLiteral("hdf"));
  if (const auto path = ChooseFile(OpenDialog)) OpenFile(*path);
}

// Reads the file at path, if there is one, and enables Save when it holds a
// provider table. Opening from the dialog and dropping a file both end here.
void TMainForm::OpenFile(const QString& path) {
  if (!QFileInfo(path).isFile()) return;
  // What is pending runs before the read, which may take a while: the window
  // repaints where the dialog was, and input that came meanwhile is handled.
  // A command among it runs to its end here, on the file read before, whose
  // state is still whole: nothing of this read has begun.
  QCoreApplication::processEvents();
  Save->setEnabled(false);  // no table while the file is read or if it fails
  const std::string fileName = QFile::encodeName(path).toStdString();
  SourceFile.reset();
  tablora::ReadHDFFile(fileName, HDFHandle, Infos, TableIndex);
  // The file read, as it was opened: a save never replaces it, nor the
  // file that its name names when the table is saved.
  if (const auto id = tablora::FileIdOfRead(HDFHandle))
    SourceFile = tablora::SourceFile{fileName, {id->device, id->file}};
  Save->setEnabled(TableIndex != -1);
  if (Save->isEnabled()) Beep();
}

void TMainForm::SaveClick() {
  if (TableIndex == -1) return;  // nothing to save, whatever the button shows
  if (SaveDialog == nullptr)
    SaveDialog = NewFileDialog(QStringLiteral("SaveDialog"),
                               QFileDialog::AcceptSave,
                               {QStringLiteral("CSV Files (*.csv)")},
                               QStringLiteral("csv"));
  if (const auto path = ChooseFile(SaveDialog)) {
    tablora::SaveOptions options;
    options.source = SourceFile;
    options.streamTimeoutMs = StreamTimeoutMs;
    tablora::ExportTable(QFile::encodeName(*path).toStdString(),
                         Infos.Blocks[TableIndex], options);
  }
}

void TMainForm::Exit1Click() { close(); }

void TMainForm::About1Click() {
  // No parent: the box is centred on the screen rather than on the window.
  QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                  AboutText(), QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedHDFFile(event->mimeData()).isEmpty())
    event->ignore();
  else
    event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QString path = DroppedHDFFile(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  RunGuarded([this, &path] { OpenFile(path); });
}

void TMainForm::OpenCommandLineFile(const QString& path) {
  RunGuarded([this, &path] {
    const QFileInfo file(path);
    if (file.isFile()) return OpenFile(path);
    // Worded as HDFlib words a file that it cannot open.
    const auto cannotOpen = [](int error) {
      return std::string("cannot open the file: ") + std::strerror(error);
    };
    throw tablora::HDFReadError(QFile::encodeName(path).toStdString(),
                                HDF_E_OPEN,
                                !file.exists() ? cannotOpen(ENOENT)
                                : file.isDir() ? cannotOpen(EISDIR)
                                               : "it is not a regular file");
  });
}
