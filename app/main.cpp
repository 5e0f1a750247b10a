// Tablora: exports the provider table of an HDF or IDD file as CSV.
#include "TApplication.h"
#include "TMainForm.h"

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  TMainForm mainWin;
  mainWin.show();
  return app.exec();
}
