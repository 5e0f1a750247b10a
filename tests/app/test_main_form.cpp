// The main window: its form, and its commands driven through the seams that
// stand in for the file dialogs and the beep.
#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>
#include <optional>
#include <stdexcept>

#include "TMainForm.h"
#include "app_test_support.h"
#include "hdflib/writer.h"
#include "tablora/import_table.h"

namespace {

// What the window has read and shows, compared before and after a command.
struct State {
  std::int32_t handle;
  QByteArray infos;
  std::int32_t tableIndex;
  bool saveEnabled;
  bool operator==(const State&) const = default;
};

// The CSV of table-second.hdf's three providers.
constexpr char kTableSecondCsv[] =
    "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3\r\n"
    "Pr01,0001,0001,0200,1120,0010,0000,0000,0003\r\n"
    "Pr02,0001,0003,0200,1121,0012,0000,0000,0004\r\n"
    "Pr03,0002,0001,0300,0F80,0020,0001,0000,0007\r\n";

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A file that HDFlib reads, with one provider table block.
void WriteTableFile(const QString& path) {
  hdflib::File file;
  file.blocks.push_back(
      {tablora::TableBlockKind, tablora::TableBlockTag, std::vector<std::uint8_t>(32, 0x11), 0, 1});
  hdflib::WriteFile(QFile::encodeName(path).toStdString(), file);
}

// An object whose events throw what it was made with.
class Thrower : public QObject {
 public:
  explicit Thrower(std::function<void()> raise) : raise_(std::move(raise)) {}
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) raise_();
    return QObject::event(event);
  }

 private:
  std::function<void()> raise_;
};

}  // namespace

class TestMainForm : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void FormHasItsLayout();
  void Buttons_data();
  void Buttons();
  void Menus_data();
  void Menus();
  void IconIsASixteenColourPicture();
  void DialogSettings_data();
  void DialogSettings();

  void StartsWithNothingRead();
  void OpenReadsTheTable_data();
  void OpenReadsTheTable();
  void ReopeningBeepsAgainAndAFileWithoutTableDisablesSave();
  void OpenChangesNothing_data();
  void OpenChangesNothing();
  void OpenTakesPathsLongerThan259Characters();
  void DialogsOfferTheLastChoice();
  void UnreadableFileIsReported_data();
  void UnreadableFileIsReported();

  void SaveCancelledWritesNothing();
  void SaveWritesTheCsv();
  void SaveTwice();
  void SaveFailureIsReported_data();
  void SaveFailureIsReported();
  void SaveNeverReplacesTheFileRead_data();
  void SaveNeverReplacesTheFileRead();

  void Drop_data();
  void Drop();
  void DropOfAnUnreadableFileIsReported();
  void ExitClosesLikeTheCloseBox_data();
  void ExitClosesLikeTheCloseBox();
  void CommandErrorsAreReported_data();
  void CommandErrorsAreReported();
  void EventErrorsAreReported_data();
  void EventErrorsAreReported();

 private:
  QPushButton* Button(const char* name) const;
  State Snapshot() const;
  void Open(const QString& path);
  void Save(const QString& path);
  BoxSeen TakeTheOneBox();
  bool Drop(const QList<QUrl>& urls);

  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<BoxCatcher> boxes_;
  std::unique_ptr<QTemporaryDir> temp_;
  std::optional<QString> choice_;  // what the next dialog chooses; none cancels
  QStringList dialogsRun_;
  int beeps_ = 0;
};

void TestMainForm::init() {
  temp_ = std::make_unique<QTemporaryDir>();
  QVERIFY(temp_->isValid());
  boxes_ = std::make_unique<BoxCatcher>();
  form_ = std::make_unique<TMainForm>();
  form_->executeDialog_ = [this](QFileDialog* dialog) {
    dialogsRun_ << dialog->objectName();
    if (choice_) dialog->selectFile(*choice_);
    return choice_.has_value();
  };
  form_->beep_ = [this] { ++beeps_; };
  choice_.reset();
  dialogsRun_.clear();
  beeps_ = 0;
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestMainForm::cleanup() {
  QTest::qWait(20);  // a report still queued shows now
  form_.reset();
  ExpectNoOtherBox(*boxes_);
  boxes_.reset();
}

QPushButton* TestMainForm::Button(const char* name) const {
  return form_->findChild<QPushButton*>(QString::fromLatin1(name));
}

State TestMainForm::Snapshot() const {
  const THDFInfos& infos = form_->Logic().InfosRead();
  return {form_->Logic().HDFHandleRead(),
          QByteArray(reinterpret_cast<const char*>(&infos), sizeof infos),
          form_->Logic().TableIndexRead(), Button("Save")->isEnabled()};
}

void TestMainForm::Open(const QString& path) {
  choice_ = path;
  Button("Open")->click();
}

void TestMainForm::Save(const QString& path) {
  choice_ = path;
  Button("Save")->click();
}

// Drags urls onto the window and drops them there; true when both the
// entering drag and the drop were accepted.
bool TestMainForm::Drop(const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at = form_->centralWidget()->geometry().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &drop);
  return enter.isAccepted() && drop.isAccepted();
}

BoxSeen TestMainForm::TakeTheOneBox() {
  [&] { QTRY_COMPARE(boxes_->seen_.size(), 1); }();
  return boxes_->seen_.isEmpty() ? BoxSeen{} : boxes_->seen_.takeFirst();
}

// ---- the form -------------------------------------------------------------

void TestMainForm::FormHasItsLayout() {
  QCOMPARE(form_->objectName(), QStringLiteral("MainForm"));
  QCOMPARE(form_->windowTitle(), QStringLiteral("Tablora 1.0"));
  QCOMPARE(form_->font().family(), QStringLiteral("MS Sans Serif"));
  QCOMPARE(form_->font().pointSize(), 8);
  QCOMPARE(form_->windowFlags(), Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  QMenuBar* menuBar = form_->menuBar();
  QCOMPARE(menuBar->objectName(), QStringLiteral("MainMenu1"));
  QVERIFY(!menuBar->isNativeMenuBar());
  QWidget* client = form_->centralWidget();
  QCOMPARE(client->geometry(), QRect(0, menuBar->height(), 169, 42));
  QCOMPARE(form_->size(), QSize(169, menuBar->height() + 42));
  QCOMPARE(form_->minimumSize(), form_->size());
  QCOMPARE(form_->maximumSize(), form_->size());

  // The tab order runs from Open to Save.
  QCOMPARE(Button("Open")->nextInFocusChain(), Button("Save"));
  QVERIFY(Button("Open")->focusPolicy() & Qt::TabFocus);
  QVERIFY(Button("Save")->focusPolicy() & Qt::TabFocus);
}

void TestMainForm::Buttons_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("Open") << "Open" << QRect(8, 8, 75, 25) << "Open HDF" << true;
  QTest::newRow("Save") << "Save" << QRect(88, 8, 75, 25) << "Save CSV" << false;
}

void TestMainForm::Buttons() {
  QFETCH(QString, name);
  auto* button = form_->findChild<QPushButton*>(name);
  QVERIFY(button != nullptr);
  QCOMPARE(button->parentWidget(), form_->centralWidget());
  QTEST(button->geometry(), "geometry");
  QTEST(button->text(), "text");
  QTEST(button->isEnabled(), "enabled");
}

void TestMainForm::Menus_data() {
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("text");
  QTest::newRow("File") << "File1"
                        << "&File"
                        << "Exit1"
                        << "E&xit";
  QTest::newRow("Help") << "Help1"
                        << "&Help"
                        << "About1"
                        << "&About";
}

void TestMainForm::Menus() {
  QFETCH(QString, menu);
  QFETCH(QString, action);
  QList<QAction*> inBar = form_->menuBar()->actions();
  auto at = std::find_if(inBar.begin(), inBar.end(), [&](QAction* entry) {
    return entry->menu() != nullptr && entry->menu()->objectName() == menu;
  });
  QVERIFY(at != inBar.end());
  QTEST((*at)->text(), "title");
  const QList<QAction*> items = (*at)->menu()->actions();
  QCOMPARE(items.size(), 1);
  QCOMPARE(items[0]->objectName(), action);
  QTEST(items[0]->text(), "text");
  // File comes first, Help second.
  QCOMPARE(at - inBar.begin(), menu == u"File1" ? 0 : 1);
}

void TestMainForm::IconIsASixteenColourPicture() {
  static const QRgb palette[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int size : {32, 48}) {
    QCOMPARE(QApplication::windowIcon().pixmap(size).toImage(),
             TApplication::Icon().pixmap(size).toImage());
    const QImage image = form_->windowIcon()
                             .pixmap(QSize(size, size))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));
    QSet<QRgb> used;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (qAlpha(pixel) == 0) continue;
        QCOMPARE(qAlpha(pixel), 255);
        QVERIFY2(std::find(std::begin(palette), std::end(palette), pixel & 0xFFFFFF) !=
                     std::end(palette),
                 qPrintable(QString::number(pixel, 16)));
        used.insert(pixel & 0xFFFFFF);
      }
    QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);  // a transparent ground
    // Black outline, maroon and red, navy and blue, yellow tips, white.
    for (QRgb colour :
         {0x000000u, 0x800000u, 0xFF0000u, 0x000080u, 0x0000FFu, 0xFFFF00u, 0xFFFFFFu})
      QVERIFY2(used.contains(colour), qPrintable(QString::number(colour, 16)));
  }
}

void TestMainForm::DialogSettings_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("acceptMode");
  QTest::addColumn<int>("fileMode");
  QTest::addColumn<QStringList>("filters");
  QTest::addColumn<QString>("suffix");
  QTest::newRow("open") << "OpenDialog" << int(QFileDialog::AcceptOpen) << int(QFileDialog::AnyFile)
                        << QStringList{"HDF Files (*.hdf)", "IDD Files (*.idd)"} << "hdf";
  QTest::newRow("save") << "SaveDialog" << int(QFileDialog::AcceptSave) << int(QFileDialog::AnyFile)
                        << QStringList{"CSV Files (*.csv)"} << "csv";
}

void TestMainForm::DialogSettings() {
  QFETCH(QString, name);
  QFETCH(QStringList, filters);
  // The dialogs are made when first shown: show both, and cancel them.
  Open(ExamplePath("table-second.hdf"));
  choice_.reset();
  Button("Save")->click();
  QCOMPARE(dialogsRun_, (QStringList{"OpenDialog", "SaveDialog"}));
  auto* dialog = form_->findChild<QFileDialog*>(name);
  QVERIFY(dialog != nullptr);
  QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
  QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
  QVERIFY(dialog->isSizeGripEnabled());
  QTEST(int(dialog->acceptMode()), "acceptMode");
  QTEST(int(dialog->fileMode()), "fileMode");
  QCOMPARE(dialog->nameFilters(), filters);
  QCOMPARE(dialog->selectedNameFilter(), filters.first());
  QTEST(dialog->defaultSuffix(), "suffix");
}

// ---- opening ---------------------------------------------------------------

void TestMainForm::StartsWithNothingRead() {
  QCOMPARE(Snapshot(), (State{0, QByteArray(sizeof(THDFInfos), '\0'), -1, false}));
}

void TestMainForm::OpenReadsTheTable_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("tableIndex");
  QTest::addColumn<int>("blockCount");
  QTest::newRow("table second") << "table-second.hdf" << 1 << 3;
  QTest::newRow("IDD file") << "providers.idd" << 0 << 2;
  QTest::newRow("two tables: the last") << "two-tables.hdf" << 2 << 3;
  QTest::newRow("no table") << "no-table.hdf" << -1 << 3;
}

void TestMainForm::OpenReadsTheTable() {
  QFETCH(QString, file);
  QFETCH(int, tableIndex);
  Open(ExamplePath(qPrintable(file)));
  QCOMPARE(dialogsRun_, QStringList{"OpenDialog"});
  QCOMPARE(form_->Logic().TableIndexRead(), tableIndex);
  QTEST(int(form_->Logic().InfosRead().BlockCount), "blockCount");
  QVERIFY(form_->Logic().HDFHandleRead() > 0);
  QCOMPARE(Button("Save")->isEnabled(), tableIndex != -1);
  QCOMPARE(beeps_, tableIndex != -1 ? 1 : 0);
}

void TestMainForm::ReopeningBeepsAgainAndAFileWithoutTableDisablesSave() {
  Open(ExamplePath("table-second.hdf"));
  QVERIFY(Button("Save")->isEnabled());
  QCOMPARE(beeps_, 1);
  Open(ExamplePath("table-second.hdf"));
  QVERIFY(Button("Save")->isEnabled());
  QCOMPARE(beeps_, 2);
  Open(ExamplePath("no-table.hdf"));
  QVERIFY(!Button("Save")->isEnabled());
  QCOMPARE(form_->Logic().TableIndexRead(), -1);
  QCOMPARE(beeps_, 2);
}

void TestMainForm::OpenChangesNothing_data() {
  QTest::addColumn<bool>("cancel");
  QTest::addColumn<QString>("path");
  QTest::newRow("cancelled") << true << QString();
  QTest::newRow("missing file") << false << "missing.hdf";
  QTest::newRow("missing, no suffix") << false << "missing";
  QTest::newRow("folder") << false << "folder";
  QTest::newRow("folder named like a file") << false << "folder.hdf";
  QTest::newRow("FIFO") << false << "fifo.hdf";  // would wait for a writer
}

void TestMainForm::OpenChangesNothing() {
  QFETCH(bool, cancel);
  QFETCH(QString, path);
  QVERIFY(QDir(temp_->path()).mkpath("folder"));
  QVERIFY(QDir(temp_->path()).mkpath("folder.hdf"));
  QCOMPARE(mkfifo(QFile::encodeName(temp_->filePath("fifo.hdf")).constData(), 0600), 0);
  Open(ExamplePath("table-second.hdf"));
  const State before = Snapshot();
  QVERIFY(before.saveEnabled);

  if (cancel)
    choice_.reset();
  else
    choice_ = temp_->filePath(path);
  Button("Open")->click();
  QCOMPARE(dialogsRun_.size(), 2);
  QCOMPARE(Snapshot(), before);
  QCOMPARE(beeps_, 1);
}

void TestMainForm::OpenTakesPathsLongerThan259Characters() {
  QString folder = temp_->path();
  while (folder.size() < 300) folder += QStringLiteral("/a-rather-long-folder-name");
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/table-second.hdf");
  QVERIFY(QFile::copy(ExamplePath("table-second.hdf"), path));
  Open(path);
  QCOMPARE(form_->Logic().TableIndexRead(), 1);
  QVERIFY(Button("Save")->isEnabled());
}

void TestMainForm::DialogsOfferTheLastChoice() {
  Button("Open")->click();  // cancelled: the dialog is made, nothing chosen
  auto* openDialog = form_->findChild<QFileDialog*>("OpenDialog");
  QVERIFY(openDialog != nullptr);
  const QString csv = temp_->filePath("table.csv");
  openDialog->selectNameFilter("IDD Files (*.idd)");
  Open(ExamplePath("providers.idd"));
  Save(csv);

  QStringList offered;
  form_->executeDialog_ = [&](QFileDialog* dialog) {
    offered << dialog->selectedFiles().value(0) << dialog->selectedNameFilter();
    return false;
  };
  Button("Open")->click();
  Button("Save")->click();
  QCOMPARE(offered, (QStringList{ExamplePath("providers.idd"), "IDD Files (*.idd)", csv,
                                 "CSV Files (*.csv)"}));
}

void TestMainForm::UnreadableFileIsReported_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("content");  // null: a damaged HDF file
  QTest::newRow("damaged block") << "damaged.hdf" << QByteArray();
  QTest::newRow("not an HDF file") << "text.hdf" << QByteArray("plain text\n");
  QTest::newRow("empty file") << "empty.idd" << QByteArray("");
}

void TestMainForm::UnreadableFileIsReported() {
  QFETCH(QString, name);
  QFETCH(QByteArray, content);
  const QString path = temp_->filePath(name);
  if (content.isNull()) {
    WriteTableFile(path);
    QByteArray bytes = ReadAll(path);
    bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x5A);
    WriteBytes(path, bytes);
  } else {
    WriteBytes(path, content);
  }
  const QString reason = ReadErrorText(path);
  QVERIFY2(reason.startsWith("Cannot read \"" + path + "\": "), qPrintable(reason));

  Open(ExamplePath("table-second.hdf"));
  Open(path);
  QVERIFY(!Button("Save")->isEnabled());
  QCOMPARE(form_->Logic().TableIndexRead(), -1);
  QCOMPARE(beeps_, 1);
  const BoxSeen box = TakeTheOneBox();
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.title, TApplication::Title());
  QCOMPARE(box.text, reason + ".");
  QCOMPARE(box.buttonCount, 1);
  QVERIFY(form_->isVisible());
}

// ---- saving ----------------------------------------------------------------

void TestMainForm::SaveCancelledWritesNothing() {
  Open(ExamplePath("table-second.hdf"));
  const State before = Snapshot();
  choice_.reset();
  Button("Save")->click();
  QCOMPARE(dialogsRun_, (QStringList{"OpenDialog", "SaveDialog"}));
  QCOMPARE(QDir(temp_->path()).entryList(QDir::Files), QStringList());
  QCOMPARE(Snapshot(), before);
}

void TestMainForm::SaveWritesTheCsv() {
  Open(ExamplePath("table-second.hdf"));
  const State before = Snapshot();
  Save(temp_->filePath("providers.csv"));
  QCOMPARE(ReadAll(temp_->filePath("providers.csv")), QByteArray(kTableSecondCsv));
  QCOMPARE(Snapshot(), before);
  QCOMPARE(beeps_, 1);
}

void TestMainForm::SaveTwice() {
  Open(ExamplePath("table-second.hdf"));
  Save(temp_->filePath("first.csv"));
  Save(temp_->filePath("second"));     // the dialog adds the suffix
  Save(temp_->filePath("first.csv"));  // replaced
  QCOMPARE(QDir(temp_->path()).entryList(QDir::Files), (QStringList{"first.csv", "second.csv"}));
  QCOMPARE(ReadAll(temp_->filePath("first.csv")), QByteArray(kTableSecondCsv));
  QCOMPARE(ReadAll(temp_->filePath("second.csv")), QByteArray(kTableSecondCsv));
  QVERIFY(Button("Save")->isEnabled());
}

void TestMainForm::SaveFailureIsReported_data() {
  QTest::addColumn<QString>("path");  // inside the test's folder
  QTest::addColumn<QString>("text");
  QTest::newRow("a folder") << "folder.csv"
                            << "File access denied.";
  QTest::newRow("a full disk") << "full.csv"
                               << "Disk full.";
  QTest::newRow("a missing folder") << "missing/table.csv"
                                    << "Path not found.";
  QTest::newRow("a FIFO without reader") << "fifo.csv"
                                         << "No program is reading from the FIFO.";
}

void TestMainForm::SaveFailureIsReported() {
  QFETCH(QString, path);
  QVERIFY(QDir(temp_->path()).mkpath("folder.csv"));
  QVERIFY(QFile::link("/dev/full", temp_->filePath("full.csv")));
  QCOMPARE(mkfifo(QFile::encodeName(temp_->filePath("fifo.csv")).constData(), 0600), 0);
  Open(ExamplePath("table-second.hdf"));
  const State before = Snapshot();
  Save(temp_->filePath(path));
  const BoxSeen box = TakeTheOneBox();
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.title, TApplication::Title());
  QTEST(box.text, "text");
  QCOMPARE(Snapshot(), before);
  QVERIFY(form_->isVisible());
}

void TestMainForm::SaveNeverReplacesTheFileRead_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("the same name") << "in.hdf";
  QTest::newRow("a hard link") << "hard.hdf";
  QTest::newRow("a link to it") << "link.hdf";
}

void TestMainForm::SaveNeverReplacesTheFileRead() {
  QFETCH(QString, name);
  const QString input = temp_->filePath("in.hdf");
  QVERIFY(QFile::copy(ExamplePath("table-second.hdf"), input));
  QCOMPARE(link(QFile::encodeName(input).constData(),
                QFile::encodeName(temp_->filePath("hard.hdf")).constData()),
           0);
  QVERIFY(QFile::link("in.hdf", temp_->filePath("link.hdf")));
  const QByteArray content = ReadAll(input);
  Open(input);
  const State before = Snapshot();
  QVERIFY(before.saveEnabled);

  Save(temp_->path() + "/" + name);
  const BoxSeen box = TakeTheOneBox();
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.text, "Cannot save to \"" + temp_->path() + "/" + name + "\": it is \"" + input +
                         "\", the file the table was read from.");
  QCOMPARE(ReadAll(input), content);
  QCOMPARE(Snapshot(), before);

  Save(temp_->filePath("out.csv"));  // any other file still takes the table
  QCOMPARE(ReadAll(temp_->filePath("out.csv")), QByteArray(kTableSecondCsv));
}

// ---- dropping, closing, errors -----------------------------------------

void TestMainForm::Drop_data() {
  QTest::addColumn<QList<QUrl>>("urls");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<int>("tableIndex");
  const auto local = [](const char* name) { return QUrl::fromLocalFile(ExamplePath(name)); };
  QTest::newRow("HDF file") << QList<QUrl>{local("table-second.hdf")} << true << 1;
  QTest::newRow("IDD file") << QList<QUrl>{local("providers.idd")} << true << 0;
  QTest::newRow("HDF without table") << QList<QUrl>{local("no-table.hdf")} << true << -1;
  QTest::newRow("missing HDF file") << QList<QUrl>{local("missing.hdf")} << true << -1;
  QTest::newRow("text file") << QList<QUrl>{local("notes.txt")} << false << -1;
  QTest::newRow("no suffix") << QList<QUrl>{local("table-second")} << false << -1;
  QTest::newRow("remote file") << QList<QUrl>{QUrl("http://localhost/table-second.hdf")} << false
                               << -1;
  QTest::newRow("two files") << QList<QUrl>{local("table-second.hdf"), local("providers.idd")}
                             << false << -1;
}

void TestMainForm::Drop() {
  QFETCH(QList<QUrl>, urls);
  QFETCH(bool, accepted);
  QFETCH(int, tableIndex);
  QVERIFY(form_->acceptDrops());
  QCOMPARE(Drop(urls), accepted);

  QCOMPARE(form_->Logic().TableIndexRead(), tableIndex);
  QCOMPARE(Button("Save")->isEnabled(), tableIndex != -1);
  QCOMPARE(beeps_, tableIndex != -1 ? 1 : 0);
  QVERIFY(dialogsRun_.isEmpty());
}

void TestMainForm::DropOfAnUnreadableFileIsReported() {
  const QString path = temp_->filePath("damaged.HDF");
  WriteBytes(path, "not an HDF file");
  Open(ExamplePath("table-second.hdf"));
  QVERIFY(Drop({QUrl::fromLocalFile(path)}));
  QVERIFY(!Button("Save")->isEnabled());
  QCOMPARE(form_->Logic().TableIndexRead(), -1);
  const BoxSeen box = TakeTheOneBox();
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.text, ReportedText(ReadErrorText(path)));
  QVERIFY(box.text.startsWith("Cannot read \"" + path + "\": "));
}

void TestMainForm::ExitClosesLikeTheCloseBox_data() {
  QTest::addColumn<bool>("exitCommand");
  QTest::newRow("File > Exit") << true;
  QTest::newRow("close box") << false;
}

void TestMainForm::ExitClosesLikeTheCloseBox() {
  QFETCH(bool, exitCommand);
  struct CloseCounter : QObject {
    int closes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      closes += event->type() == QEvent::Close;
      return false;
    }
  } counter;
  form_->installEventFilter(&counter);
  Open(ExamplePath("table-second.hdf"));
  if (exitCommand)
    form_->findChild<QAction*>("Exit1")->trigger();
  else
    form_->windowHandle()->close();
  QCOMPARE(counter.closes, 1);
  QVERIFY(!form_->isVisible());
  QCOMPARE(dialogsRun_, QStringList{"OpenDialog"});  // nothing asked
}

void TestMainForm::CommandErrorsAreReported_data() {
  QTest::addColumn<bool>("standardError");
  QTest::addColumn<QString>("text");
  QTest::newRow("std::exception") << true << "Out of paper.";
  QTest::newRow("anything else") << false << "An unknown error occurred.";
}

void TestMainForm::CommandErrorsAreReported() {
  QFETCH(bool, standardError);
  Open(ExamplePath("table-second.hdf"));
  const State before = Snapshot();
  form_->executeDialog_ = [standardError](QFileDialog*) -> bool {
    if (standardError) throw std::runtime_error("Out of paper");
    throw 42;
  };
  Button("Open")->click();
  const BoxSeen box = TakeTheOneBox();
  QTEST(box.text, "text");
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(Snapshot(), before);
  QVERIFY(form_->isVisible());
}

void TestMainForm::EventErrorsAreReported_data() { CommandErrorsAreReported_data(); }

// Errors thrown while any event is delivered reach the report through
// TApplication::notify.
void TestMainForm::EventErrorsAreReported() {
  QFETCH(bool, standardError);
  Thrower thrower([standardError] {
    if (standardError) throw std::runtime_error("Out of paper");
    throw 42;
  });
  QEvent event(QEvent::User);
  QCOMPARE(QApplication::sendEvent(&thrower, &event), false);
  const BoxSeen box = TakeTheOneBox();
  QTEST(box.text, "text");
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.title, TApplication::Title());
}

TABLORA_TEST_MAIN(TestMainForm)
#include "test_main_form.moc"
