// The main window's wiring: its form, each widget reaching the logic and
// each of the logic's calls reaching a widget, its file dialogs answered
// as a user answers them. The rules behind the commands are the logic's
// and are tested there (tests/window/).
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
#include <stdexcept>

#include "TMainForm.h"
#include "app_test_support.h"

namespace {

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

  void OpenReadsTheChosenFile_data();
  void OpenReadsTheChosenFile();
  void DialogsOfferTheLastChoice();
  void SaveWritesTheChosenFile();
  void AnErrorShowsInAnErrorBox();
  void AFileNamedWithMarkupShowsAsText();
  void TwoErrorsInARowShowOneBoxAtATime();
  void Drop_data();
  void Drop();
  void ExitClosesLikeTheCloseBox_data();
  void ExitClosesLikeTheCloseBox();
  void EventErrorsAreReported_data();
  void EventErrorsAreReported();

 private:
  QPushButton* Button(const char* name) const;
  void Open(const QString& path);
  void Save(const QString& path);
  BoxSeen TakeTheOneBox();
  bool Drop(const QList<QUrl>& urls);

  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<BoxCatcher> boxes_;
  std::unique_ptr<FileDialogAnswers> dialogs_;
  std::unique_ptr<QTemporaryDir> temp_;
};

void TestMainForm::init() {
  temp_ = std::make_unique<QTemporaryDir>();
  QVERIFY(temp_->isValid());
  boxes_ = std::make_unique<BoxCatcher>();
  dialogs_ = std::make_unique<FileDialogAnswers>();
  form_ = std::make_unique<TMainForm>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestMainForm::cleanup() {
  QTest::qWait(20);  // a report still queued shows now
  form_.reset();
  dialogs_.reset();
  ExpectNoOtherBox(*boxes_);
  boxes_.reset();
}

QPushButton* TestMainForm::Button(const char* name) const {
  return form_->findChild<QPushButton*>(QString::fromLatin1(name));
}

void TestMainForm::Open(const QString& path) {
  dialogs_->choices_.push_back(path);
  Button("Open")->click();
}

void TestMainForm::Save(const QString& path) {
  dialogs_->choices_.push_back(path);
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
  Button("Save")->click();
  QCOMPARE(dialogs_->run_, (QStringList{"OpenDialog", "SaveDialog"}));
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

// ---- the commands ----------------------------------------------------------

// Open runs the open dialog, the name chosen there reaches the logic
// whole, and Save follows what was read.
void TestMainForm::OpenReadsTheChosenFile_data() {
  QTest::addColumn<QString>("folder");  // in the test's folder
  QTest::addColumn<QString>("sample");
  QTest::addColumn<bool>("saveEnabled");
  QString longFolder;
  while (longFolder.size() < 300) longFolder += QStringLiteral("a-rather-long-folder-name/");
  QTest::newRow("a table") << "."
                           << "table-second.hdf" << true;
  QTest::newRow("no table") << "."
                            << "no-table.hdf" << false;
  QTest::newRow("a name beyond ASCII") << "Zählung ü"
                                       << "providers.idd" << true;
  QTest::newRow("a path past 259 characters") << longFolder << "table-second.hdf" << true;
}

void TestMainForm::OpenReadsTheChosenFile() {
  QFETCH(QString, folder);
  QFETCH(QString, sample);
  QFETCH(bool, saveEnabled);
  QVERIFY(QDir(temp_->path()).mkpath(folder));
  const QString path = QDir(temp_->filePath(folder)).filePath(sample);
  QVERIFY(QFile::copy(ExamplePath(qPrintable(sample)), path));
  if (!saveEnabled) Open(ExamplePath("table-second.hdf"));  // Save goes off again
  Open(path);
  QCOMPARE(dialogs_->run_.size(), saveEnabled ? 1 : 2);
  QCOMPARE(Button("Save")->isEnabled(), saveEnabled);
}

// The logic's name and type offered again reach the dialogs; the type
// chosen in a dialog reaches the logic.
void TestMainForm::DialogsOfferTheLastChoice() {
  Button("Open")->click();  // cancelled: the dialog is made, nothing chosen
  auto* openDialog = form_->findChild<QFileDialog*>("OpenDialog");
  QVERIFY(openDialog != nullptr);
  const QString csv = temp_->filePath("table.csv");
  openDialog->selectNameFilter("IDD Files (*.idd)");
  Open(ExamplePath("providers.idd"));
  Save(csv);
  dialogs_->offered_.clear();
  Button("Open")->click();
  Button("Save")->click();
  QCOMPARE(dialogs_->offered_, (QStringList{ExamplePath("providers.idd"), "IDD Files (*.idd)", csv,
                                            "CSV Files (*.csv)"}));
}

// Save runs the save dialog and the table goes to the name chosen there;
// cancelled, it writes nothing.
void TestMainForm::SaveWritesTheChosenFile() {
  Open(ExamplePath("table-second.hdf"));
  Button("Save")->click();
  QCOMPARE(dialogs_->run_, (QStringList{"OpenDialog", "SaveDialog"}));
  QCOMPARE(QDir(temp_->path()).entryList(QDir::Files), QStringList());
  Save(temp_->filePath("Zählung ü.csv"));
  QCOMPARE(ReadAll(temp_->filePath("Zählung ü.csv")), QByteArray(kTableSecondCsv));
  QVERIFY(Button("Save")->isEnabled());
}

// What a command throws shows in an error box once the command has
// returned, and the window goes on.
void TestMainForm::AnErrorShowsInAnErrorBox() {
  const QString path = temp_->filePath("text.hdf");
  WriteBytes(path, "plain text\n");
  const QString reason = ReadErrorText(path);
  QVERIFY2(reason.startsWith("Cannot read \"" + path + "\": "), qPrintable(reason));

  Open(ExamplePath("table-second.hdf"));
  Open(path);
  QVERIFY(!Button("Save")->isEnabled());
  QVERIFY(boxes_->seen_.isEmpty());  // not while the command runs
  const BoxSeen box = TakeTheOneBox();
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.title, TApplication::Title());
  QCOMPARE(box.text, reason + ".");
  QCOMPARE(box.buttonCount, 1);
  QVERIFY(form_->isVisible());
  Open(ExamplePath("table-second.hdf"));
  QVERIFY(Button("Save")->isEnabled());
}

// A file named with markup, opened and unreadable: the box shows its name
// and the reason as text, never as a page of the name's making.
void TestMainForm::AFileNamedWithMarkupShowsAsText() {
  const QString path = temp_->filePath("<a href=fix.html><font size=7>OPEN THIS<!--.hdf");
  WriteBytes(path, "plain text\n");
  const QString reason = ReadErrorText(path);
  form_->OpenCommandLine({path});
  const BoxSeen box = TakeTheOneBox();
  QCOMPARE(box.text, reason + ".");
  QCOMPARE(box.textFormat, Qt::PlainText);
}

// An error reported while the box of another shows (a drop of a damaged
// file, sent to the window directly: Qt holds a user's drop back while
// the box is modal): its box shows once the first is closed, never on top
// of it.
void TestMainForm::TwoErrorsInARowShowOneBoxAtATime() {
  const QString missing = temp_->filePath("missing.hdf");
  const QString damaged = temp_->filePath("damaged.HDF");
  WriteBytes(damaged, "not an HDF file");
  boxes_->whileShown_ = [&](const BoxSeen& box) {
    if (box.text.contains("missing.hdf")) QVERIFY(Drop({QUrl::fromLocalFile(damaged)}));
  };
  form_->OpenCommandLine({missing});
  QTRY_COMPARE(boxes_->seen_.size(), 2);
  QCOMPARE(boxes_->seen_[0].text,
           "Cannot read \"" + missing + "\": cannot open the file: No such file or directory.");
  QCOMPARE(boxes_->seen_[1].text, ReportedText(ReadErrorText(damaged)));
  QCOMPARE(boxes_->mostAtOnce_, 1);
  boxes_->seen_.clear();
}

// A drag is taken when it carries what the logic takes, local files only.
void TestMainForm::Drop_data() {
  QTest::addColumn<QList<QUrl>>("urls");
  QTest::addColumn<bool>("accepted");
  const auto local = [](const char* name) { return QUrl::fromLocalFile(ExamplePath(name)); };
  QTest::newRow("HDF file") << QList<QUrl>{local("table-second.hdf")} << true;
  QTest::newRow("text file") << QList<QUrl>{local("table-second.csv")} << false;
  QTest::newRow("remote file") << QList<QUrl>{QUrl("http://localhost/table-second.hdf")} << false;
  QTest::newRow("a local and a remote file")
      << QList<QUrl>{local("table-second.hdf"), QUrl("http://localhost/providers.idd")} << false;
}

void TestMainForm::Drop() {
  QFETCH(QList<QUrl>, urls);
  QFETCH(bool, accepted);
  QVERIFY(form_->acceptDrops());
  QCOMPARE(Drop(urls), accepted);
  QCOMPARE(Button("Save")->isEnabled(), accepted);
  QVERIFY(dialogs_->run_.isEmpty());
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
  QCOMPARE(dialogs_->run_, QStringList{"OpenDialog"});  // nothing asked
}

void TestMainForm::EventErrorsAreReported_data() {
  QTest::addColumn<bool>("standardError");
  QTest::addColumn<QString>("text");
  QTest::newRow("std::exception") << true << "Out of paper.";
  QTest::newRow("anything else") << false << "An unknown error occurred.";
}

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
