// The rules behind the error report: its text and its title.
#include "app_test_support.h"

class TestReportRules : public QObject {
  Q_OBJECT

 private slots:
  void textGetsAFullStop_data();
  void textGetsAFullStop();
  void titleComesFromTheProgramFile_data();
  void titleComesFromTheProgramFile();
};

void TestReportRules::textGetsAFullStop_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("text");
  QTest::newRow("letter") << "File access denied" << "File access denied.";
  QTest::newRow("digit") << "I/O error 28" << "I/O error 28.";
  // The rows pin down a comparison of character codes: a stop is added only if the last character
  // sorts after '.' (0x2E). The quote is 0x22, so the text stays as it is; the slash is 0x2F, so
  // "in /tmp/" gets one.
  QTest::newRow("quote sorts before '.'") << "Cannot read \"a.hdf\"" << "Cannot read \"a.hdf\"";
  QTest::newRow("slash sorts after '.'") << "in /tmp/" << "in /tmp/.";
  QTest::newRow("non-ASCII letter") << QString::fromUtf8("Fehler: Datei gelöscht ü")
                                    << QString::fromUtf8("Fehler: Datei gelöscht ü.");
  QTest::newRow("full stop") << "x." << "x.";
  QTest::newRow("closing parenthesis") << "x)" << "x)";
  QTest::newRow("exclamation mark") << "x!" << "x!";
  QTest::newRow("hyphen sorts before '.'") << "x-" << "x-";
  QTest::newRow("trailing space") << "x " << "x ";
  QTest::newRow("one letter") << "x" << "x.";
  // There is no last character to look at, and no lone full stop may appear.
  QTest::newRow("empty") << "" << "";
}

void TestReportRules::textGetsAFullStop() {
  QFETCH(QString, message);
  QTEST(ErrorReportText(message), "text");
}

void TestReportRules::titleComesFromTheProgramFile_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("plain") << "tablora" << "tablora";
  // The name is cut to "TABLORA", then all but its first character is put in lower case.
  QTest::newRow("upper case, suffix") << "TABLORA.exe" << "Tablora";
  QTest::newRow("cut at the first dot") << "My.Tool.bin" << "My";
  QTest::newRow("folder dropped") << "/usr/bin/Tab.lora" << "Tab";
  // The folder has to be dropped before the cut at the first dot, or "/opt/v1" would be left.
  QTest::newRow("folder with dots") << "/opt/v1.2/TaBlOrA" << "Tablora";
  QTest::newRow("first character kept") << "/bin/tABLORA" << "tablora";
  // The first dot is also the first character, so nothing remains in front of it.
  QTest::newRow("starts with a dot") << "/bin/.hidden" << "";
  QTest::newRow("empty") << "" << "";
}

void TestReportRules::titleComesFromTheProgramFile() {
  QFETCH(QString, path);
  QTEST(ApplicationTitleFromPath(path), "title");
}

TABLORA_TEST_MAIN(TestReportRules)
#include "test_report_rules.moc"
