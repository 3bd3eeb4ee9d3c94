// Reading untrusted inputs: only regular files, never waiting on a FIFO,
// never more than the size limit.
#include "common/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "manifest/temp_repo.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using testing_support::TempRepo;

// Stops the whole test program if a read that must return at once waits
// instead, so that a regression fails within seconds rather than hanging.
class HangGuard {
 public:
  // SIGALRM is left at its default action, which ends the process. A process has a single alarm,
  // so guards must not be nested: the inner one's destructor would cancel the outer one's alarm
  // too.
  HangGuard() { ::alarm(20); }
  // Cancels the pending alarm; otherwise it would go off in whichever later test is running after
  // 20 seconds.
  ~HangGuard() { ::alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

// Makes a file of `size` bytes without writing them (a sparse file).
fs::path sparse_file(const TempRepo& t, std::string_view name, off_t size) {
  const fs::path path = t.file(name, "");
  // Extends the empty file to `size`; the added range reads as zeros. EXPECT rather than ASSERT,
  // because a failed ASSERT returns without a value and cannot be used in a function that returns
  // one.
  EXPECT_EQ(::truncate(path.c_str(), size), 0);
  return path;
}

// A pipe already holding `text` with its write end closed: a reader gets the
// text, then the end of input.
int pipe_holding(std::string_view text) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Nothing reads the pipe yet, so `text` must fit in its buffer or this write blocks forever.
  // Linux pipes hold 64 KiB by default, enough for the 60000 bytes of the longest input used here.
  EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  // The caller owns the read end and has to close it.
  return fds[0];
}

// The pieces a file is read in, as `take` was handed them.
struct Pieces {
  // Copies, so that the tests do not depend on how long the view of a piece stays valid.
  std::vector<std::string> pieces;
  Result<uint64_t, ReadError> read = uint64_t{0};
};

// `stop_after` is the number of pieces after which the callback answers false. The default is
// never reached, so the whole file is read.
Pieces read_in_pieces(const fs::path& path, uint64_t max_bytes = MAX_INPUT_BYTES,
                      size_t stop_after = SIZE_MAX) {
  Pieces got;
  got.read = read_regular_file_in_pieces(
      path,
      [&](std::string_view piece) {
        got.pieces.emplace_back(piece);
        // The piece is stored before the count is compared, so with `stop_after` 1 the first piece
        // is kept and then refused.
        return got.pieces.size() < stop_after;
      },
      max_bytes);
  return got;
}

TEST(ReadRegularFileTest, ReadsRegularFilesAndLinksToThem) {
  TempRepo t;
  const fs::path text = t.file("a.txt", "alpha\n");
  fs::create_symlink(text, t.base() / "link.txt");
  const fs::path at_limit = t.file("ten.txt", "0123456789");

  struct Case {
    std::string_view name;
    fs::path path;
    uint64_t max_bytes;
    std::string content;
  };
  // The limit is inclusive: ten bytes pass a limit of 10, while the next test has eleven refused.
  const Case cases[] = {
      {"regular file", text, MAX_INPUT_BYTES, "alpha\n"},
      {"symbolic link to a regular file", t.base() / "link.txt", MAX_INPUT_BYTES, "alpha\n"},
      {"empty file", t.file("empty", ""), MAX_INPUT_BYTES, ""},
      {"exactly at the limit", at_limit, 10, "0123456789"},
  };
  for (const Case& c : cases) {
    const auto read = read_regular_file(c.path, c.max_bytes);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message;
    EXPECT_EQ(read.value(), c.content) << c.name;
  }
}

TEST(ReadRegularFileTest, RefusesWhatIsNotARegularFileOrTooLarge) {
  TempRepo t;
  const HangGuard guard;
  const fs::path fifo = t.base() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would wait forever
  // A link is judged by what it leads to, so this one must be refused like the device itself, just
  // as a link to a regular file is accepted.
  fs::create_symlink("/dev/null", t.base() / "null-link");
  const fs::path dir = t.dir("dir");

  struct Case {
    std::string_view name;
    fs::path path;
    uint64_t max_bytes;
    std::string message;
  };
  // A missing path and a directory report the system's own error text with its Linux number; the
  // FIFO and the devices share one fixed message.
  const Case cases[] = {
      {"missing", t.base() / "missing", MAX_INPUT_BYTES, "No such file or directory (os error 2)"},
      {"directory", dir, MAX_INPUT_BYTES, "Is a directory (os error 21)"},
      {"FIFO without a writer", fifo, MAX_INPUT_BYTES, "not a regular file"},
      {"character device", "/dev/null", MAX_INPUT_BYTES, "not a regular file"},
      {"link to a character device", t.base() / "null-link", MAX_INPUT_BYTES, "not a regular file"},
      {"one byte over a small limit", t.file("eleven", "01234567890"), 10, "larger than 10 bytes"},
      // Refused by its size before a byte is read: reading it would take
      // 256 MiB of memory.
      {"one byte over the input limit", sparse_file(t, "huge", MAX_INPUT_BYTES + 1),
       MAX_INPUT_BYTES, "larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    const auto read = read_regular_file(c.path, c.max_bytes);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error().message, c.message) << c.name;
    // Reading in pieces refuses the same, before a piece is handed over.
    const Pieces got = read_in_pieces(c.path, c.max_bytes);
    ASSERT_FALSE(got.read.ok()) << c.name;
    EXPECT_EQ(got.read.error().message, c.message) << c.name;
    EXPECT_TRUE(got.pieces.empty()) << c.name;
  }
}

TEST(ReadRegularFileInPiecesTest, PiecesJoinToTheWholeFile) {
  TempRepo t;
  std::string large;
  // Grows to at least 600 KiB of differing numbers, so that a piece lost, repeated or out of order
  // would show in the joined text. A run of one letter would hide a swap.
  for (size_t i = 0; large.size() < (size_t{600} << 10); ++i) {
    large += std::to_string(i * 7919) + (i % 13 == 0 ? "\n" : " ");
  }
  struct Case {
    std::string_view name;
    std::string content;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"one byte", "x"},
      {"a few lines", "alpha\nbeta\n"},
      {"larger than one piece", large},
  };
  for (const Case& c : cases) {
    // Each case reuses the name "f", which relies on t.file replacing the earlier content.
    const fs::path path = t.file("f", c.content);
    const Pieces got = read_in_pieces(path);
    ASSERT_TRUE(got.read.ok()) << c.name << ": " << got.read.error().message;
    EXPECT_EQ(got.read.value(), c.content.size()) << c.name;
    std::string joined;
    for (const std::string& piece : got.pieces) {
      // No piece may be empty, which also means that an empty file hands over no piece at all.
      EXPECT_FALSE(piece.empty()) << c.name;
      joined += piece;
    }
    EXPECT_EQ(joined, c.content) << c.name;
  }
  // Makes sure that the large case really is split; if it came as one piece, the joining above
  // would prove nothing.
  EXPECT_GT(read_in_pieces(t.file("f", large)).pieces.size(), 1u);
}

TEST(ReadRegularFileInPiecesTest, StopsWhenThePiecesAreRefused) {
  TempRepo t;
  const fs::path path = t.file("f", std::string(size_t{1} << 20, 'a'));
  const Pieces got = read_in_pieces(path, MAX_INPUT_BYTES, 1);
  // Refusing a piece ends the read early but is not an error.
  ASSERT_TRUE(got.read.ok());
  ASSERT_EQ(got.pieces.size(), 1u);
  // The count returned includes the piece that was refused, and stays below the file's 1 MiB
  // because the rest was not read.
  EXPECT_EQ(got.read.value(), got.pieces[0].size());
  EXPECT_LT(got.read.value(), uint64_t{1} << 20);
}

TEST(ReadStreamTest, ReadsToTheEndOfAPipe) {
  const std::string inputs[] = {"", "diff text\n", std::string(60000, 'x')};
  for (const std::string& input : inputs) {
    const int fd = pipe_holding(input);
    // The descriptor is closed before the result is asserted on, since a failed ASSERT leaves the
    // test at once and would leak it.
    const auto read = read_stream(fd);
    ::close(fd);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read.value(), input);
  }
}

TEST(ReadStreamTest, ReadsAFileOfSeveralChunksWhole) {
  TempRepo t;
  std::string big;
  // Stops a few bytes past 3 MiB, so the length is not a whole number of MiB and the last read has
  // to deal with a short remainder.
  for (int i = 0; big.size() < 3 * (1 << 20) + 17; ++i) big += std::to_string(i) + "\n";
  const fs::path path = t.file("big", big);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto read = read_stream(fd);
  ::close(fd);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value(), big);
}

TEST(ReadStreamTest, FailuresAreErrorsNotEmptyInput) {
  TempRepo t;
  // Opening a directory for reading succeeds; the error expected below comes from the read itself.
  const int dir_fd = ::open(t.base().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir_fd, 0);
  const int over = pipe_holding("12345");
  int fds[2];  // opened and closed last, so that no descriptor above reuses the number
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  // This number must still be unused when the loop reads from it. A descriptor opened after this
  // point could be given the same number, and the read would then not fail as expected.
  const int closed = fds[0];

  struct Case {
    std::string_view name;
    int fd;
    uint64_t max_bytes;
    std::string message;
  };
  const Case cases[] = {
      {"closed descriptor", closed, MAX_INPUT_BYTES, "Bad file descriptor (os error 9)"},
      {"directory", dir_fd, MAX_INPUT_BYTES, "Is a directory (os error 21)"},
      {"more than the limit", over, 4, "larger than 4 bytes"},
  };
  for (const Case& c : cases) {
    const auto read = read_stream(c.fd, c.max_bytes);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error().message, c.message) << c.name;
  }
  ::close(dir_fd);
  ::close(over);
}

TEST(ReadFileTest, TooLargeMessageNamesTheLimit) {
  // A limit that is a whole number of MiB is named in MiB: 1 << 20 gives "1 MiB". Others are named
  // in bytes, and so is 0, although it divides evenly.
  EXPECT_EQ(too_large_message(MAX_INPUT_BYTES), "larger than 256 MiB");
  EXPECT_EQ(too_large_message(1 << 20), "larger than 1 MiB");
  EXPECT_EQ(too_large_message(1000), "larger than 1000 bytes");
  EXPECT_EQ(too_large_message(0), "larger than 0 bytes");
}

TEST(ReadFileTest, TextFileKeepsItsRulesAndGainsTheLimits) {
  TempRepo t;
  // The byte 0xFF occurs nowhere in valid UTF-8, so the text is refused; the two bytes 0xC3 0xA9
  // below form one character and come back unchanged.
  EXPECT_EQ(read_text_file(t.file("bad", "a\xFF")).error().message, INVALID_UTF8_MESSAGE);
  // Reading this device gives end of input at once, so without the check of the file type it would
  // pass for an empty text.
  EXPECT_EQ(read_text_file("/dev/null").error().message, "not a regular file");
  EXPECT_EQ(read_text_file(t.file("good", "caf\xC3\xA9")).value(), "caf\xC3\xA9");
}

}  // namespace
}  // namespace zandrel
