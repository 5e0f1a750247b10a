// Tablora: exports the provider table of an HDF or IDD file as CSV.
//
//   tablora [options] [FILE]
//
// With FILE the window opens that file at start. The command line is read
// before the application object is made, so that --help, --version and a
// wrong command line need no display.
#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "TApplication.h"
#include "TMainForm.h"
#include "tablora/save_file.h"
#include "tablora/window_logic.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Qt's own options, which every Qt program takes ("-style Fusion",
// "-platform offscreen"). They are accepted here and handed on to the
// application object, which acts on them; the file name is not, so that a
// file named like one of them is never taken for it.
struct QtOption {
  const char* name;
  bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"session", true},
    {"display", true},         {"geometry", true},
    {"style", true},           {"stylesheet", true},
    {"reverse", false},        {"widgetcount", false},
};

// What the command line asks for once it has been read.
struct CommandLine {
  enum Action { kRunWindow, kShowHelp, kShowVersion, kWrong } action = kRunWindow;
  QString text;                       // the help, the version or the error
  QStringList files;                  // the file to open at start, if any
  std::vector<QByteArray> qtOptions;  // for the application object
};

QString ProgramName(const char* argv0) {
  const QString name = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
  return name.isEmpty() ? QStringLiteral("tablora") : name;
}

CommandLine ReadCommandLine(int argc, char* argv[]) {
  const QString program = ProgramName(argc > 0 ? argv[0] : nullptr);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (arguments.isEmpty()) arguments << program;

  QCommandLineParser parser;
  // One dash or two for every option, as Qt's own options are written:
  // "-style Fusion" is the option "style", not the letters s, t, y, l, e.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QStringLiteral("Shows Tablora's window, which saves the provider table of an HDF or\n"
                     "IDD file as CSV. Qt's standard options, such as -style, are taken too."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  parser.addOption(help);
  parser.addOption(version);
  std::vector<QCommandLineOption> qtOptions;
  for (const QtOption& qt : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(qt.name));
    if (qt.takesValue) option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
    qtOptions.push_back(option);
  }
  parser.addPositionalArgument(
      QStringLiteral("FILE"), QStringLiteral("The HDF (.hdf) or IDD (.idd) file to open at start."),
      QStringLiteral("[FILE]"));

  CommandLine line;
  const QString usage = QStringLiteral("Usage: %1 [options] [FILE]\n").arg(program);
  const auto wrong = [&](const QString& why) {
    line.action = CommandLine::kWrong;
    line.text = program + QStringLiteral(": ") + why + QLatin1Char('\n') + usage +
                QStringLiteral("Try '%1 --help' for more information.\n").arg(program);
    return line;
  };
  if (!parser.parse(arguments)) return wrong(parser.errorText());
  if (parser.isSet(help)) {
    // The parser's own usage line would name "<executable_name>" until an
    // application object exists.
    const QString text = parser.helpText();
    line.action = CommandLine::kShowHelp;
    line.text = usage + text.mid(text.indexOf(QLatin1Char('\n')) + 1);
    return line;
  }
  if (parser.isSet(version)) {
    line.action = CommandLine::kShowVersion;
    line.text = program + QStringLiteral(" " TABLORA_VERSION "\n");
    return line;
  }
  line.files = parser.positionalArguments();
  if (const auto fault = tablora::WindowLogic::CommandLineFault(line.files.size()))
    return wrong(QString::fromStdString(*fault));
  for (std::size_t i = 0; i < qtOptions.size(); ++i) {
    if (!parser.isSet(qtOptions[i])) continue;
    const QByteArray name = QByteArray("-") + kQtOptions[i].name;
    if (!kQtOptions[i].takesValue) {
      line.qtOptions.push_back(name);
      continue;
    }
    for (const QString& value : parser.values(qtOptions[i])) {
      line.qtOptions.push_back(name);
      line.qtOptions.push_back(value.toLocal8Bit());
    }
  }
  return line;
}

// Writes text to stream; false when that fails.
bool Write(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == std::size_t(bytes.size()) &&
         std::fflush(stream) == 0;
}

int Print(const QString& text) {
  if (Write(stdout, text)) return 0;
  const int error = errno;
  Write(stderr, QStringLiteral("tablora: Cannot write standard output: %1\n")
                    .arg(QString::fromLocal8Bit(std::strerror(error))));
  return kExitFailure;
}

}  // namespace

int main(int argc, char* argv[]) {
  tablora::OpenStandardDescriptors();
  const CommandLine line = ReadCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::kShowHelp:
    case CommandLine::kShowVersion:
      return Print(line.text);
    case CommandLine::kWrong:
      Write(stderr, line.text);
      return kExitUsage;
    case CommandLine::kRunWindow:
      break;
  }

  // The application object sees the program and Qt's options only.
  std::vector<char*> qtArgv{argv[0]};
  for (const QByteArray& argument : line.qtOptions)
    qtArgv.push_back(const_cast<char*>(argument.constData()));
  int qtArgc = int(qtArgv.size());
  qtArgv.push_back(nullptr);

  TApplication app(qtArgc, qtArgv.data());
  TMainForm mainWin;
  mainWin.show();
  mainWin.OpenCommandLine(line.files);
  return app.exec();
}
