// The window's dialogs as they really run: the open and save dialogs driven
// by typed keys, the replace question and the About box.
#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "TMainForm.h"
#include "app_test_support.h"

namespace {

// Goes to the folder of path in the dialog, types the file's name and
// presses Enter.
void TypeFileName(QFileDialog* dialog, const QString& path) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(edit != nullptr);
  // With the folder set on the dialog, only the bare file name has to be typed.
  dialog->setDirectory(QFileInfo(path).absolutePath());
  // The same dialog can be typed into twice, as after No in the save test; a name left in the edit
  // would mix with the new keys.
  edit->clear();
  QTest::keyClicks(edit, QFileInfo(path).fileName());
  // Typing can open the completer's list of suggestions. It is hidden before Enter so that the key
  // confirms the typed name and not a suggestion.
  if (edit->completer() != nullptr) edit->completer()->popup()->hide();
  QTest::keyClick(edit, Qt::Key_Return);
}

// Runs then once widget is gone.
void WhenGone(QPointer<QWidget> widget, std::function<void()> then) {
  // The QPointer turns null when the widget is destroyed. Until then the function calls itself
  // again every 10 ms with copies of both arguments. No object is tied to the timer, so whatever
  // then refers to must live until it runs.
  if (widget) {
    QTimer::singleShot(10, [widget, then] { WhenGone(widget, then); });
    return;
  }
  then();
}

// A message box that is still open a while after it was answered has
// ignored its key: close it, so that the test fails instead of hanging.
void CloseIfStuck(QMessageBox* box, bool& stuck) {
  // The box is the timer's context object: once the box is destroyed the call is dropped and stuck
  // stays false. As stuck is held by reference, it must outlive the box.
  QTimer::singleShot(3000, box, [box, &stuck] {
    stuck = true;
    box->reject();
  });
}

}  // namespace

// A button's click() returns only after its dialogs have closed, so the function given to
// ModalWatcher answers them from inside that call, and the checks on what it recorded follow
// afterwards. A QVERIFY that fails in such a function leaves only that function, not the test.
class TestRealDialogs : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void OpenDialogTakesATypedName_data();
  void OpenDialogTakesATypedName();
  void SaveDialogAsksBeforeReplacing();
  void AboutBox_data();
  void AboutBox();

 private:
  QPushButton* Button(const char* name) const {
    return form_->findChild<QPushButton*>(QString::fromLatin1(name));
  }

  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<QTemporaryDir> temp_;
};

void TestRealDialogs::init() {
  temp_ = std::make_unique<QTemporaryDir>();
  QVERIFY(temp_->isValid());
  form_ = std::make_unique<TMainForm>();
  // Far from the middle of the screen, so that a box centred on the window would miss the point
  // that AboutBox expects.
  form_->move(10, 10);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestRealDialogs::cleanup() {
  // The form goes first, while the folder still exists. Left to the destructor, the order would be
  // the reverse, since temp_ is declared last.
  form_.reset();
  temp_.reset();
}

void TestRealDialogs::OpenDialogTakesATypedName_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("opened");
  QTest::newRow("an example file") << ExamplePath("table-second.hdf") << true;
  QTest::newRow("a name that does not exist") << ExamplePath("missing-file") << false;
}

void TestRealDialogs::OpenDialogTakesATypedName() {
  QFETCH(QString, typed);
  QFETCH(bool, opened);
  QStringList offered;
  int runs = 0;
  ModalWatcher watcher([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog != nullptr);
    // The counter tells the two clicks apart: the first run types the name, the second only looks
    // and leaves.
    if (runs++ == 0) {
      TypeFileName(dialog, typed);
    } else {  // the second time: what is offered, then Esc
      offered = dialog->selectedFiles();
      QTest::keyClick(dialog, Qt::Key_Escape);
    }
  });
  Button("Open")->click();
  // One modal widget even for the missing file: the dialog accepts the name and no message box
  // follows.
  QCOMPARE(runs, 1);
  QCOMPARE(Button("Save")->isEnabled(), opened);

  Button("Open")->click();
  QCOMPARE(runs, 2);
  // The second dialog offers the name chosen in the first, with the suffix added where it was
  // lacking: "missing-file" comes back as "missing-file.hdf", while "table-second.hdf" stays as
  // typed.
  const QString chosen = opened ? typed : typed + QStringLiteral(".hdf");
  QCOMPARE(offered, QStringList{chosen});
  QCOMPARE(Button("Save")->isEnabled(), opened);  // Esc changed nothing
}

void TestRealDialogs::SaveDialogAsksBeforeReplacing() {
  const QString target = temp_->filePath(QStringLiteral("table.csv"));
  {
    // The inner block closes the file, so its content is on disk before the save dialog meets it.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
  }
  {
    FileDialogAnswers open;
    open.choices_.push_back(ExamplePath("table-second.hdf"));
    Button("Open")->click();
    QCOMPARE(open.run_, QStringList{"OpenDialog"});
  }
  QVERIFY(Button("Save")->isEnabled());

  QPointer<QFileDialog> dialog;
  BoxSeen question;
  // Starts as false, so the test also fails if the code that waits for the question to go never
  // runs.
  bool openAfterNo = false;
  QByteArray contentAfterNo;
  int step = 0;
  ModalWatcher watcher([&](QWidget* modal) {
    // The save dialog stays open beneath the question, so its return after No is not a new modal
    // widget. The steps are therefore dialog, question, question, and step ends at 3.
    switch (step++) {
      case 0:  // the save dialog: type the name of the existing file
        dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        TypeFileName(dialog, target);
        break;
      case 1: {  // the question: No, then the dialog is back; Enter again
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        // Recorded before the click, which closes the box.
        question = Describe(*box);
        box->button(QMessageBox::No)->click();
        // The dialog can be judged and typed into only once the question has gone. The references
        // stay valid meanwhile, because click() on Save has not returned while the dialog is open.
        WhenGone(box, [&] {
          openAfterNo = dialog && dialog->isVisible();
          QFile file(target);
          if (file.open(QIODevice::ReadOnly)) contentAfterNo = file.readAll();
          if (dialog) TypeFileName(dialog, target);
        });
        break;
      }
      case 2: {  // asked again: Yes
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        box->button(QMessageBox::Yes)->click();
        break;
      }
    }
  });
  Button("Save")->click();
  QCOMPARE(step, 3);
  QCOMPARE(question.icon, QMessageBox::Warning);
  QVERIFY2(question.text.contains(QStringLiteral("already exists")), qPrintable(question.text));
  QVERIFY(openAfterNo);
  QCOMPARE(contentAfterNo, QByteArray("old content"));
  QFile saved(target);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QVERIFY(saved.readAll().startsWith("Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3\r\n"));
}

void TestRealDialogs::AboutBox_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Enter") << int(Qt::Key_Return);
  QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestRealDialogs::AboutBox() {
  QFETCH(int, key);
  BoxSeen seen;
  bool okIsDefaultAndEscape = false;
  QPoint centre;
  bool stuck = false;
  ModalWatcher watcher([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box != nullptr);
    seen = Describe(*box);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    // Enter presses the default button and Esc the escape button; with OK as both, either key
    // closes the box.
    okIsDefaultAndEscape = ok != nullptr && box->defaultButton() == ok && box->escapeButton() == ok;
    centre = box->frameGeometry().center();
    // Set up before the key is sent, while the box surely exists.
    CloseIfStuck(box, stuck);
    QTest::keyClick(box, Qt::Key(key));
  });
  form_->findChild<QAction*>(QStringLiteral("About1"))->trigger();
  QVERIFY2(!stuck, "the key did not close the About box");

  QCOMPARE(seen.title, QStringLiteral("Information"));
  QCOMPARE(seen.icon, QMessageBox::Information);
  QCOMPARE(seen.buttonCount, 1);
  QVERIFY(okIsDefaultAndEscape);
  const QStringList lines = seen.text.split(u'\n');
  QCOMPARE(lines.size(), 5);
  QCOMPARE(lines[0], QStringLiteral("Tablora 1.0 - [11/05/2003]"));
  QCOMPARE(lines[1], QString());
  QVERIFY(lines[2].contains(QStringLiteral("HDFlib")));
  QCOMPARE(lines[3], QString());
  QCOMPARE(lines[4], QUrl::fromLocalFile(QStringLiteral(TABLORA_DOC_DIR "/README.md")).toString());
  // Centred on the screen, not on the window in its corner.
  const QPoint screenCentre = form_->screen()->availableGeometry().center();
  // Centres are whole pixels, so rounding may put each coordinate off by one, which makes a
  // distance of 2.
  QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
           qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

TABLORA_TEST_MAIN(TestRealDialogs)
#include "test_real_dialogs.moc"
