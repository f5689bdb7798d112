// The windows suites' program: a Qt application on the test's X server.
#include <gtest/gtest.h>

#include <QApplication>

#include "WindowsTest.h"
#include "processenv.h"

extern "C" int XInitThreads();  // Xlib, without its macros

COrvaneMovieScreenSaverApp theApp;
std::filesystem::path SaverAppTest::folder_;

int main(int argc, char** argv) {
  XInitThreads();
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no DISPLAY: the windows need an X server\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  ProvideRuntimeDirectory();
  QApplication qapp(argc, argv);
  return RUN_ALL_TESTS();
}
