/*
 * Tests the logger's record format, the numeric level mapping, the level filter, the size cap on
 * the log file at start and on each write, and that concurrent writes never interleave. LoggerTest
 * points the logger at a file inside a fresh temporary folder with standard output off. prefill
 * plants a file of 'x' bytes so a test can tell kept content from content that was begun anew.
 */
#include "shell/plugins/log/logger.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "shell/test_support/temp_folder.hpp"

namespace quorivo::shell::log {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LoggerTest : public ::testing::Test {
 protected:
  void start(Level level = Level::Info) { init(Config{level, false, file_}); }
  void prefill(std::size_t bytes) {
    std::filesystem::create_directories(file_.parent_path());
    // The default open mode truncates, so each call replaces the file rather than adding to it;
    // the loop in FileAtOrOverTheLimitAtStartIsBegunAnew relies on this.
    std::ofstream(file_, std::ios::binary) << std::string(bytes, 'x');
  }

  shell::test::TempFolder folder_{"log"};
  const std::filesystem::path dir_ = folder_.path();
  const std::filesystem::path file_ = dir_ / "logs" / "Quorivo VESKA.log";
};

TEST(LogFormat, FiveFieldsWithoutSeparators) {
  // 2026-03-04T05:06:07Z
  EXPECT_EQ(format_line(1772600767, "quorivo_desktop_lib", Level::Info, "Quorivo startup complete"),
            "[2026-03-04][05:06:07][quorivo_desktop_lib][INFO] Quorivo startup complete");
  // Zero seconds is the epoch, which checks the UTC conversion and the zero padding of every
  // field.
  EXPECT_EQ(format_line(0, "webview", Level::Error, "x"), "[1970-01-01][00:00:00][webview][ERROR] x");
}

TEST(LogLevels, NumericLevelsOfThePageCommand) {
  EXPECT_EQ(level_from_number(1), Level::Trace);
  EXPECT_EQ(level_from_number(3), Level::Info);
  EXPECT_EQ(level_from_number(5), Level::Error);
  // 0 and 6 sit just outside the accepted range of 1 to 5.
  EXPECT_EQ(level_from_number(0), std::nullopt);
  EXPECT_EQ(level_from_number(6), std::nullopt);
}

TEST_F(LoggerTest, InfoFilterKeepsInfoWarnErrorAndDropsDebugTrace) {
  start();
  write(Level::Trace, "t", "trace");
  write(Level::Debug, "t", "debug");
  write(Level::Info, "t", "info");
  write(Level::Warn, "t", "warn");
  write(Level::Error, "t", "error");
  const std::string text = read_file(file_);
  EXPECT_EQ(text.find("trace"), std::string::npos);
  EXPECT_EQ(text.find("debug"), std::string::npos);
  EXPECT_NE(text.find("[t][INFO] info\n"), std::string::npos);
  EXPECT_NE(text.find("[t][WARN] warn\n"), std::string::npos);
  EXPECT_NE(text.find("[t][ERROR] error\n"), std::string::npos);
  // Only the first line is matched whole, checking that the timestamp fields have the documented
  // widths.
  EXPECT_TRUE(std::regex_match(text.substr(0, text.find('\n')),
                               std::regex(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[t\]\[INFO\] info)")));
}

TEST_F(LoggerTest, RecordThatWouldPassTheLimitStartsANewFile) {
  prefill(max_file_bytes - 10);
  start();
  // "[YYYY-MM-DD][HH:MM:SS][t][INFO] " is 32 bytes; the record is well over 10 bytes.
  write(Level::Info, "t", "twenty-byte-record");
  const std::string text = read_file(file_);
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_NE(text.find("twenty-byte-record\n"), std::string::npos);
  // A single line feed shows the file holds only the new record.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(LoggerTest, RecordThatFitsIsAppended) {
  prefill(100);
  start();
  write(Level::Info, "t", "fits");
  const std::string text = read_file(file_);
  // 100 bytes plus the new line stay far under the cap, so the prefill is kept at the front.
  EXPECT_EQ(text.substr(0, 100), std::string(100, 'x'));
  EXPECT_NE(text.find("fits\n"), std::string::npos);
}

TEST_F(LoggerTest, OversizedRecordIsWrittenWholeIntoAnEmptyFileAndTheNextStartsAnew) {
  start();
  const std::string big(max_file_bytes + 500, 'b');
  write(Level::Info, "t", big);
  // The first record exceeds the cap yet is written whole because the file was empty; the second
  // finds a nonzero count that would cross the cap and empties the file first.
  EXPECT_GT(std::filesystem::file_size(file_), max_file_bytes);
  EXPECT_NE(read_file(file_).find(big), std::string::npos);
  write(Level::Info, "t", "after");
  const std::string text = read_file(file_);
  EXPECT_EQ(text.find('b'), std::string::npos);
  EXPECT_NE(text.find("after\n"), std::string::npos);
}

TEST_F(LoggerTest, FileAtOrOverTheLimitAtStartIsBegunAnew) {
  // Both the exact cap and one byte over meet the >= test at init, so the file is empty before any
  // write.
  for (std::size_t size : {max_file_bytes, max_file_bytes + 1}) {
    prefill(size);
    start();
    EXPECT_EQ(std::filesystem::file_size(file_), 0u) << size;
    write(Level::Info, "t", "fresh");
    EXPECT_EQ(read_file(file_).find('x'), std::string::npos);
  }
}

TEST_F(LoggerTest, FileJustUnderTheLimitAtStartIsKept) {
  prefill(max_file_bytes - 1);
  start();
  // 39,999 bytes fails the >= test, so init appends to the file instead of emptying it.
  EXPECT_EQ(std::filesystem::file_size(file_), max_file_bytes - 1);
}

TEST_F(LoggerTest, RecordsFromManyThreadsArriveWhole) {
  start();
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) write(Level::Info, "thread", "t" + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream lines(read_file(file_));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[[^\]]+\]\[[^\]]+\]\[thread\]\[INFO\] t\d-\d+)"))) << line;
    ++count;
  }
  // Eight threads of fifty records each give 400 lines, and every line matching the full pattern
  // shows no record was split or merged.
  EXPECT_EQ(count, 400);
}

}  // namespace
}  // namespace quorivo::shell::log
