/*
 * Checks how the calculator library is found, loaded, bound, called and released. A test copies a
 * library into the test binary's folder, the real one or a test double, and evaluates through
 * CalcExpr, which loads it on first use. The doubles write their events to the file named by
 * NVCALC_FIXTURE_LOG, so Log shows the exact order of loading, registration, evaluation and
 * unloading. The loaded library is process-wide state, so the fixture releases it before and after
 * each test. The last test evaluates in a forked child, because a release at the program's end can
 * only be seen from outside.
 */
#include "CalcLibraryFiles.h"
#include "NVCalc.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each test starts unloaded, with no library in the application's folder and an empty call log.
class CalcBinding : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCalcLibrary();
    calc_files::RemoveCalcLibrary();
    // The process id keeps test processes that run at the same time out of each other's log.
    LogPath = (std::filesystem::temp_directory_path() / ("calc-log-" + std::to_string(getpid()))).string();
    std::filesystem::remove(LogPath);
    // Set before any library is loaded, because the first line, "load", is already written during
    // loading.
    setenv("NVCALC_FIXTURE_LOG", LogPath.c_str(), 1);
  }
  void TearDown() override {
    FreeCalcLibrary();
    calc_files::RemoveCalcLibrary();
    unsetenv("NVCALC_FIXTURE_LOG");
    std::filesystem::remove(LogPath);
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    // A file that does not exist gives no lines, which is how a test sees that nothing was loaded.
    std::ifstream in(LogPath);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The exception that CalcExpr raises, or a failure when it returns.
  template <class E> static E RaisedBy(const AnsiString& expr) {
    try {
      Extended v = CalcExpr(expr);
      ADD_FAILURE() << "'" << expr << "' gave " << static_cast<double>(v);
    } catch (const E& e) {
      // Only E and the classes derived from it are caught. Any other exception leaves the helper
      // and fails the test.
      return e;
    }
    // Reached only after the failure above was recorded. It gives the caller an object to go on
    // with.
    return E("(nothing raised)");
  }

  std::string LogPath;
};

using Lines = std::vector<std::string>;

TEST_F(CalcBinding, AbsentLibraryIsFoundOncePutInPlace) {
  // Fails twice to show that a failed load leaves nothing behind. The evaluation after the
  // installation then has to look for the library again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Exception e = RaisedBy<Exception>("1+2");
    EXPECT_EQ(e.ClassName(), "Exception");
    EXPECT_EQ(e.Message(), "NVCalc.dll not found in path or application folder.");
    EXPECT_EQ(CalcLibHandle, nullptr);
  }
  calc_files::InstallCalcLibrary();
  EXPECT_EQ(CalcExpr("1+2"), 3);
  EXPECT_NE(CalcLibHandle, nullptr);
  EXPECT_EQ(CalcExpr("1/3"), 1.0L / 3.0L);  // the full 80-bit result
}

TEST_F(CalcBinding, RejectedExpressionLeavesTheLibraryLoadedAndRegisteredOnce) {
  calc_files::Install(calc_files::TestDouble("CountingCalc"));
  ECalcError e = RaisedBy<ECalcError>("reject");
  EXPECT_EQ(e.Message(), "Rejected by the fixture");
  HMODULE loaded = CalcLibHandle;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(CalcExpr("2.5"), 2.5L);
  EXPECT_EQ(CalcLibHandle, loaded);
  // One "load" and one "SetCalcErrorProc" for two evaluations: a rejected expression neither
  // unloads the library nor makes the binding register again.
  EXPECT_EQ(Log(), (Lines{"load", "SetCalcErrorProc", "Calc [reject] 0 0 0", "Calc [2.5] 0 0 0"}));
}

TEST_F(CalcBinding, TheLibrarysOwnMessagesArriveUnchanged) {
  calc_files::InstallCalcLibrary();
  // Positions in the messages count from 1: in "2*x" the x is the third character.
  struct Case {
    const char* Expr;
    const char* Message;
  } cases[] = {
      {"1/0", "Division by zero"},
      {"2*x", "Unexpected character 'x' at position 3"},
      {"(1+2", "Missing ')'"},
      {"", "Empty expression"},
  };
  HMODULE loaded = nullptr;
  for (const Case& c : cases) {
    EXPECT_EQ(RaisedBy<ECalcError>(c.Expr).Message(), c.Message) << c.Expr;
    if (!loaded) loaded = CalcLibHandle;
    EXPECT_EQ(CalcLibHandle, loaded);
    // A valid expression after each error shows that the error does not stick to the next
    // evaluation.
    EXPECT_EQ(CalcExpr(" (1 + 2) * 4 "), 12);
  }
}

TEST_F(CalcBinding, AConversionErrorHandlerCatchesCalcErrors) {
  calc_files::InstallCalcLibrary();
  bool caught = false;
  try {
    CalcExpr("1+");
  } catch (const EConvertError& e) {
    caught = true;
    // The handler names the base class, yet the exception keeps its own class and message.
    EXPECT_TRUE(e.Is<ECalcError>());
    EXPECT_EQ(e.ClassName(), "ECalcError");
    EXPECT_EQ(e.Message(), "Unexpected end of expression");
  }
  EXPECT_TRUE(caught);
}

TEST_F(CalcBinding, CalcExprPassesThreeZerosAndEveryTextAsText) {
  calc_files::Install(calc_files::TestDouble("CountingCalc"));
  EXPECT_EQ(CalcExpr("4"), 4);
  // The empty text is passed on like any other, and the double answers 0. The "Empty expression"
  // error of the real library is thus its own and not a check in the binding.
  EXPECT_EQ(CalcExpr(""), 0);
  // The three numbers arrive unchanged, including a negative one and the largest 32-bit value.
  EXPECT_EQ(CalcExprEx("5", 1, -2, INT32_MAX), 5);
  EXPECT_EQ(Log(), (Lines{"load", "SetCalcErrorProc", "Calc [4] 0 0 0", "Calc [] 0 0 0", "Calc [5] 1 -2 2147483647"}));
}

TEST_F(CalcBinding, ALibraryLackingAnEntryIsReleasedAndNoEntryIsCalled) {
  struct Case {
    const char* Double;
    const char* Message;
  } cases[] = {
      {"CalcWithoutCalc", "Entry point \"Calc\" not found in NVCalc.dll."},
      {"CalcWithoutSetProc", "Entry point \"SetCalcErrorProc\" not found in NVCalc.dll."},
  };
  for (const Case& c : cases) {
    // Starts a new log for each case, so that the comparison below sees only this library's lines.
    std::filesystem::remove(LogPath);
    calc_files::Install(calc_files::TestDouble(c.Double));
    Exception e = RaisedBy<Exception>("1");
    EXPECT_EQ(e.ClassName(), "Exception") << c.Double;
    EXPECT_EQ(e.Message(), c.Message);
    EXPECT_EQ(CalcLibHandle, nullptr);
    // No "SetCalcErrorProc" stands between the two lines, although the first double lacks only
    // Calc. Both entries must therefore be found before either is called.
    EXPECT_EQ(Log(), (Lines{"load", "unload"})) << c.Double;
  }
  // The next evaluation tries again.
  calc_files::InstallCalcLibrary();
  EXPECT_EQ(CalcExpr("6*7"), 42);
}

TEST_F(CalcBinding, AnExceptionOfSetCalcErrorProcPassesOnAndTheLibraryIsReleased) {
  calc_files::Install(calc_files::TestDouble("CalcSetProcThrows"));
  try {
    CalcExpr("1");
    ADD_FAILURE() << "nothing raised";
  } catch (const std::runtime_error& e) {
    // The exception is not one of the binding's own, and it must arrive with its type and text
    // unchanged.
    EXPECT_STREQ(e.what(), "refused");
  }
  EXPECT_EQ(CalcLibHandle, nullptr);
  EXPECT_EQ(Log(), (Lines{"load", "SetCalcErrorProc", "unload"}));
}

TEST_F(CalcBinding, ReleasingKeepsTheEntryAndReleasingTwiceIsHarmless) {
  calc_files::Install(calc_files::TestDouble("CountingCalc"));
  CalcExpr("1");
  TCalcProc entry = CalcProc;
  FreeCalcLibrary();
  FreeCalcLibrary();
  EXPECT_EQ(CalcLibHandle, nullptr);
  // The old address stays in CalcProc after the release, so only CalcLibHandle tells whether a
  // library is loaded. The test compares the address and does not call it.
  EXPECT_EQ(CalcProc, entry);
  EXPECT_EQ(Log(), (Lines{"load", "SetCalcErrorProc", "Calc [1] 0 0 0", "unload"}));
}

// The program's end, in a child process. An exit handler registered before any static object of
// the program is constructed runs after the unit's finalization, and before the dynamic linker
// unloads what is still loaded. So a release by the finalization logs "unload" before "exit";
// a library left loaded would log it after.
char ChildLogPath[512];  // a plain array: still there while the exit handlers run

void LogExit() {
  // The path is filled in only in the child, so the handler writes nothing when the test program
  // itself ends.
  if (!ChildLogPath[0]) return;
  if (FILE* f = std::fopen(ChildLogPath, "a")) {
    std::fputs("exit\n", f);
    std::fclose(f);
  }
}

// Constructors with a priority run before ordinary static objects are constructed, and exit
// handlers run in reverse order of registration. Registering this early therefore makes the
// handler run late.
__attribute__((constructor(101))) void RegisterExitLog() { std::atexit(LogExit); }

int RunChild(const std::string& logPath, bool evaluate) {
  pid_t pid = fork();
  if (pid == 0) {
    std::snprintf(ChildLogPath, sizeof ChildLogPath, "%s", logPath.c_str());
    if (evaluate) CalcExpr("1");
    // exit, not _exit: the exit handlers and the finalization are what the test observes. It also
    // keeps the child from returning into the test runner.
    std::exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CalcBinding, TheProgramsEndReleasesALoadedLibraryExactlyOnce) {
  calc_files::Install(calc_files::TestDouble("CountingCalc"));
  ASSERT_EQ(RunChild(LogPath, true), 0);
  EXPECT_EQ(Log(), (Lines{"load", "SetCalcErrorProc", "Calc [1] 0 0 0", "unload", "exit"}));

  std::filesystem::remove(LogPath);
  ASSERT_EQ(RunChild(LogPath, false), 0);
  // Without an evaluation nothing was loaded, and the finalization must not load or release
  // anything either.
  EXPECT_EQ(Log(), (Lines{"exit"}));
}

}  // namespace
