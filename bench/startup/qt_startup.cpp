// The baseline: an empty Qt main window of Tablora's size, quitting once it
// is on the screen.
#include <QApplication>
#include <QMainWindow>

#include "quit_when_exposed.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setFixedSize(169, 64);
  QuitWhenExposed quit(window);
  window.show();
  return app.exec();
}
