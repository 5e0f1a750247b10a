// Starts Tablora's main window and quits once it is on the screen.
#include "TApplication.h"
#include "TMainForm.h"
#include "quit_when_exposed.h"

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  TMainForm form;
  QuitWhenExposed quit(form);
  form.show();
  return app.exec();
}
